// The record and type codes of [MS-NRBF] that this codec reads or writes,
// shared by the reader and the writer.
#pragma once

#include <cstdint>

namespace platform::nrbf::code {

// RecordTypeEnumeration
inline constexpr std::uint8_t kHeader = 0x00;
inline constexpr std::uint8_t kClassWithId = 0x01;
inline constexpr std::uint8_t kSystemClassWithMembersAndTypes = 0x04;
inline constexpr std::uint8_t kClassWithMembersAndTypes = 0x05;
inline constexpr std::uint8_t kBinaryArray = 0x07;
inline constexpr std::uint8_t kMemberReference = 0x09;
inline constexpr std::uint8_t kObjectNull = 0x0A;
inline constexpr std::uint8_t kMessageEnd = 0x0B;
inline constexpr std::uint8_t kBinaryLibrary = 0x0C;
inline constexpr std::uint8_t kObjectNullMultiple256 = 0x0D;
inline constexpr std::uint8_t kObjectNullMultiple = 0x0E;

// BinaryTypeEnumeration
inline constexpr std::uint8_t kTypePrimitive = 0;
inline constexpr std::uint8_t kTypeSystemClass = 3;
inline constexpr std::uint8_t kTypeClass = 4;

// PrimitiveTypeEnumeration
inline constexpr std::uint8_t kBoolean = 1;
inline constexpr std::uint8_t kInt32 = 8;

// BinaryArrayTypeEnumeration
inline constexpr std::uint8_t kArraySingle = 0;

}  // namespace platform::nrbf::code
