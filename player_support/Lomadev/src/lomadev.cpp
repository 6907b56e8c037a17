// The player records the kit serves: a fixed table, one record per player.
#include <cstring>

#include "Lomadev/Lomadev.h"
#include "plat/debug.h"

#define LOMADEV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The text has 22 characters and, with its terminator, fills lomadev::kVersionBytes (23) exactly.
// NDMM_GetDLLInfo copies it without a bound, so a longer text must not be put here unless the
// callers' buffers grow too.
constexpr const char* kVersion = "1.00 build0823 _KORVEL";
constexpr unsigned short kVendor = 0x2F47;

// The service contact of every record (configuration of this build).
constexpr const char* kAddress = "Korvel Service Centre";
constexpr const char* kMail = "service@korvel.invalid";
constexpr const char* kPhone = "000-0000-0000";
constexpr const char* kWeb = "https://korvel.invalid/service";

// The pointers refer to string literals, so nothing is owned or freed. Name and model have room
// for 16 characters and music for 19; CopyText cuts whatever is longer.
struct Record {
  const char* name;
  unsigned short product;
  const char* model;
  const char* music;
};

// The position of a row is its index for the kit and, plus one, its first identifier, so inserting
// or reordering rows renumbers the players after that point.
const Record kRecords[] = {
    {"RP-14", 0x5014, "RP-14", "MUSIC"},       {"RP-150", 0x5012, "RP-150", "MUSIC"},
    {"Quil RP-11", 0x5010, "RP-11", ""},       {"Quil RP-13", 0x500D, "RP-13", ""},
    {"Quil RP-G5", 0x501B, "RP-G5", ""},       {"Quil RP-QA5", 0x5021, "RP-QA5", ""},
    {"RP-G6", 0x5025, "RP-G6", ""},            {"RP-NV6", 0x5026, "RP-NV6", ""},
    {"Quil RP-12", 0x5A0D, "RP-12", ""},       {"RP-G7", 0x5027, "RP-G7", ""},
    {"RP-K1", 0x502A, "RP-K1", ""},            {"RP-M1", 0x502B, "RP-M1", ""},
    {"RP-Z3", 0x5028, "RP-Z3", ""},            {"RP-G8", 0x5031, "RP-G8", ""},
    {"RP-H1", 0x503B, "RP-H1", ""},            {"RP-G7B", 0x503D, "RP-G7B", ""},
    {"RM-V1", 0x503E, "V1", ""},               {"RP-L1", 0x5029, "RP-L1", ""},
    {"RH-B7", 0x5032, "RH-B7", ""},            {"RH-B6", 0x5033, "RH-B6", ""},
    {"RH-B5", 0x5034, "RH-B5", ""},            {"RH-B4", 0x5035, "RH-B4", ""},
};
constexpr int kCount = static_cast<int>(sizeof kRecords / sizeof kRecords[0]);

// The kit's parameters: the first is the oldest firmware (USB release
// number) the kit serves; the others are the kit's transfer settings.
constexpr unsigned short kMinRelease = 0x0100;

// A null destination means the caller does not want the field. strncpy fills the rest of the field
// with zeros, so the whole size is written even for a short text: "RP-14" in 17 bytes is 5
// characters and 12 zeros. It adds no terminator when src has size - 1 characters or more, hence
// the last line. Size must be at least 1.
void CopyText(char* dst, size_t size, const char* src) {
  if (!dst) return;
  std::strncpy(dst, src, size - 1);
  dst[size - 1] = 0;
}

}  // namespace

LOMADEV_EXPORT int NDMM_GetDLLInfo(int* count, char* version) {
  if (count) *count = kCount;
  if (version) std::memcpy(version, kVersion, std::strlen(kVersion) + 1);
  plat::OutputDebugString(kVersion);
  return 1;
}

LOMADEV_EXPORT int NDMM_GetDeviceInfo(int index, char* name, unsigned char* vendor, unsigned char* product,
                                      unsigned int* ids, char* address, char* mail, char* phone, char* web,
                                      unsigned short* param1, unsigned char* param2, unsigned int* param3,
                                      signed char* param4, unsigned int* param5, unsigned char* param6,
                                      unsigned char* param7, char* model, char* text1, char* text2,
                                      char* music_folder) {
  // Index 21 is the last one accepted. The test comes before the first write, so a refused call
  // leaves the caller's buffers as they were.
  if (index < 0 || index >= kCount) return 0;
  const Record& r = kRecords[index];
  CopyText(name, lomadev::kNameBytes, r.name);
  if (vendor) {
    // Shifting fixes the byte order whatever the machine's own: 0x2F47 is stored as 0x2F, then
    // 0x47.
    vendor[0] = static_cast<unsigned char>(kVendor >> 8);
    vendor[1] = static_cast<unsigned char>(kVendor & 0xFF);
  }
  if (product) {
    product[0] = static_cast<unsigned char>(r.product >> 8);
    product[1] = static_cast<unsigned char>(r.product & 0xFF);
  }
  if (ids) {
    // The first identifier counts from 1: index 3 gives 4 and 0x500D.
    ids[0] = static_cast<unsigned int>(index + 1);
    ids[1] = r.product;
  }
  CopyText(address, lomadev::kAddressBytes, kAddress);
  CopyText(mail, lomadev::kMailBytes, kMail);
  CopyText(phone, lomadev::kPhoneBytes, kPhone);
  CopyText(web, lomadev::kWebBytes, kWeb);
  if (param1) *param1 = kMinRelease;
  if (param2) *param2 = 1;
  if (param3) *param3 = 65536;
  if (param4) *param4 = 0;
  if (param5) *param5 = 0;
  if (param6) *param6 = 0;
  if (param7) *param7 = 0;
  CopyText(model, lomadev::kModelBytes, r.model);
  CopyText(text1, lomadev::kTextBytes, "MSC");
  CopyText(text2, lomadev::kTextBytes, "");
  // An empty music text still clears all 20 bytes.
  CopyText(music_folder, lomadev::kMusicFolderBytes, r.music);
  return 1;
}
