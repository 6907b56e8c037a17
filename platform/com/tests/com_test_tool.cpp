// A second process: creates the test greeter by ProgID and prints its
// greeting; on failure prints the HRESULT as 0x%08X and exits with 1.
//   com_test_tool <progid> <name>
#include <cstdio>
#include "greeter.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  plat::CoInitialize(nullptr);
  CLSID clsid;
  HRESULT hr = plat::CLSIDFromProgID(argv[1], &clsid);
  plat::ComBstr greeting;
  if (SUCCEEDED(hr)) {
    plat::ComPtr<ITestGreeter> greeter;
    hr = greeter.CreateInstance(clsid, IID_ITestGreeter);
    if (SUCCEEDED(hr)) hr = greeter->Greet(plat::ComBstr::FromUtf8(argv[2]).get(), greeting.Receive());
  }
  plat::CoUninitialize();
  if (FAILED(hr)) {
    std::printf("0x%08X", static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("%s", greeting.ToUtf8().c_str());
  return 0;
}
