// The player-record plug-in's exports, as the player kit binds them by
// name. Plain C calling convention; the caller's buffers have the sizes
// given here.
#pragma once

extern "C" {

// Writes the number of records and the version text (at least 23 bytes); 1.
int NDMM_GetDLLInfo(int* count, char* version);

// Copies record `index` (0 to count - 1) field by field; 1, or 0 for an
// index out of range (nothing is written then).
int NDMM_GetDeviceInfo(int index,
                       char* name,              // 17 bytes
                       unsigned char* vendor,   // 2 bytes, high byte first
                       unsigned char* product,  // 2 bytes, high byte first
                       unsigned int* ids,       // 2 words: the model's identifiers for the kit
                       char* address,           // 255 bytes: service contact
                       char* mail,              // 127 bytes
                       char* phone,             // 15 bytes
                       char* web,               // 127 bytes
                       unsigned short* param1,  // kit parameters 1 to 7; 1: the oldest firmware served
                       unsigned char* param2, unsigned int* param3, signed char* param4, unsigned int* param5,
                       unsigned char* param6, unsigned char* param7,
                       char* model,             // 17 bytes
                       char* text1,             // 10 bytes
                       char* text2,             // 10 bytes
                       char* music_folder);     // 20 bytes
}

namespace lomadev {

constexpr int kNameBytes = 17;
constexpr int kAddressBytes = 255;
constexpr int kMailBytes = 127;
constexpr int kPhoneBytes = 15;
constexpr int kWebBytes = 127;
constexpr int kModelBytes = 17;
constexpr int kTextBytes = 10;
constexpr int kMusicFolderBytes = 20;
constexpr int kVersionBytes = 23;

using GetDLLInfoFn = decltype(&NDMM_GetDLLInfo);
using GetDeviceInfoFn = decltype(&NDMM_GetDeviceInfo);

}  // namespace lomadev
