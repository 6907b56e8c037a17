// Every registry test case gets its own hive folder.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include "plat/file.h"
#include "plat/registry.h"

// Gives a test case a hive folder of its own and names it in QMZ_CONFIG_DIR before the body runs,
// so a process started by the test inherits the same folder. Handles made by Create collect in
// open_, and TearDown closes them before it deletes the folder. A handle that a test opens by
// calling the registry directly is not in open_, so the test closes it itself.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = plat::UniqueTempFolder("regtest");
    ASSERT_TRUE(dir.ok()) << dir.error().message;
    folder_ = *dir;
    ::setenv("QMZ_CONFIG_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    for (HKEY k : open_) plat::RegCloseKey(k);
    (void)plat::DeleteFolderTree(folder_);
  }

  // Creates (or opens) a key under HKCU and closes it with the test.
  HKEY Create(const char* path, REGSAM sam = KEY_ALL_ACCESS, DWORD* disposition = nullptr) {
    HKEY k = nullptr;
    LONG r = plat::RegCreateKeyEx(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam,
                                  nullptr, &k, disposition);
    EXPECT_EQ(r, 0) << path;
    if (k) open_.push_back(k);
    return k;
  }
  LONG SetText(HKEY k, const char* name, const std::string& text) {
    // The size counts the closing zero, which GetText insists on before it accepts a text.
    return plat::RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>(text.size() + 1));
  }
  LONG SetDword(HKEY k, const char* name, DWORD v) {
    return plat::RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  }
  // The text of a REG_SZ value, or "<missing>" / "<error N>".
  std::string GetText(HKEY k, const char* name) {
    // The first query passes no buffer and only learns the size; "hello" gives 6, and the last
    // line cuts the zero to return 5 characters.
    DWORD size = 0, type = 0;
    LONG r = plat::RegQueryValueEx(k, name, nullptr, &type, nullptr, &size);
    if (r == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) return "<missing>";
    if (r != 0) return "<error " + std::to_string(r) + ">";
    std::string buf(size, '\0');
    r = plat::RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size);
    if (r != 0) return "<error " + std::to_string(r) + ">";
    if (type != REG_SZ || size == 0 || buf[size - 1] != '\0') return "<not a text>";
    return buf.substr(0, size - 1);
  }
  std::string HivePath(const char* file = "HKCU.hive") const { return folder_ + "/" + file; }

  std::string folder_;
  std::vector<HKEY> open_;
};
