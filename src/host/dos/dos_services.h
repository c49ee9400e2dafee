// The DOS services (INT 21h) and DOS's error codes, by name, in one place.
#pragma once

#include <cstdint>

namespace ditdahs::dos {

// AX for each service as the program calls it: AH the function, AL the
// sub-function where there is one.
namespace service {
inline constexpr std::uint32_t kReadKey = 0x0800;    // without echo
inline constexpr std::uint32_t kDiskReset = 0x0D00;  // buffers written out
inline constexpr std::uint32_t kFcbFindFirst = 0x1100;
inline constexpr std::uint32_t kFcbFindNext = 0x1200;
inline constexpr std::uint32_t kCurrentDrive = 0x1900;
inline constexpr std::uint32_t kSetTransferArea = 0x1A00;
inline constexpr std::uint32_t kDate = 0x2A00;
inline constexpr std::uint32_t kSetDate = 0x2B00;
inline constexpr std::uint32_t kTime = 0x2C00;
inline constexpr std::uint32_t kGetBreak = 0x3300;
inline constexpr std::uint32_t kSetBreak = 0x3301;
inline constexpr std::uint32_t kFreeSpace = 0x3600;
inline constexpr std::uint32_t kOpen = 0x3D00;  // with the access and sharing mode in AL
inline constexpr std::uint32_t kClose = 0x3E00;
inline constexpr std::uint32_t kRead = 0x3F00;
inline constexpr std::uint32_t kWrite = 0x4000;
inline constexpr std::uint32_t kDelete = 0x4100;
inline constexpr std::uint32_t kSeekFromStart = 0x4200;
inline constexpr std::uint32_t kGetAttributes = 0x4300;
inline constexpr std::uint32_t kSetAttributes = 0x4301;
inline constexpr std::uint32_t kDeviceInformation = 0x4400;
inline constexpr std::uint32_t kGetDriveMap = 0x440E;
inline constexpr std::uint32_t kSetDriveMap = 0x440F;
inline constexpr std::uint32_t kDuplicateHandleTo = 0x4600;
inline constexpr std::uint32_t kCurrentDirectory = 0x4700;
inline constexpr std::uint32_t kResizeMemory = 0x4A00;
inline constexpr std::uint32_t kExec = 0x4B00;
inline constexpr std::uint32_t kExit = 0x4C00;  // with the status in AL
inline constexpr std::uint32_t kExitStatus = 0x4D00;
inline constexpr std::uint32_t kFindFirst = 0x4E00;
inline constexpr std::uint32_t kFindNext = 0x4F00;
inline constexpr std::uint32_t kRename = 0x5600;
inline constexpr std::uint32_t kCreateNew = 0x5B00;
inline constexpr std::uint32_t kCanonicalName = 0x6000;
inline constexpr std::uint32_t kCommit = 0x6800;
}  // namespace service

// The attributes of a directory entry.
namespace attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHiddenAndSystem = 0x06;
inline constexpr std::uint8_t kNotAFile = 0x18;  // a volume label or a directory
inline constexpr std::uint8_t kArchive = 0x20;
// What a page keeps when it is replaced or put back.
inline constexpr std::uint8_t kKept = kHiddenAndSystem | kArchive;
}  // namespace attribute

// The sharing modes of an open (AL bits 4 to 6), with read-only access.
inline constexpr std::uint8_t kDenyWrite = 0x20;
// Read and write access, deny all.
inline constexpr std::uint8_t kOwnAlone = 0x12;

// The error codes DOS answers with that the program tells apart.
namespace error {
inline constexpr std::uint16_t kInvalidFunction = 1;  // AH=68h before DOS 3.3
inline constexpr std::uint16_t kFileNotFound = 2;
inline constexpr std::uint16_t kPathNotFound = 3;
inline constexpr std::uint16_t kAccessDenied = 5;
inline constexpr std::uint16_t kInvalidDrive = 15;
inline constexpr std::uint16_t kNoMoreFiles = 18;
inline constexpr std::uint16_t kSharingViolation = 32;
inline constexpr std::uint16_t kDiskFull = 39;
inline constexpr std::uint16_t kFileExists = 80;
// Not DOS's: what the program makes of "file not found" for a file of its
// own, which only another run can have taken.
inline constexpr std::uint16_t kTakenByAnotherRun = 0xF0;
}  // namespace error

}  // namespace ditdahs::dos
