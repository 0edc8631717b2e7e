// CRC-32 register arithmetic of CRC-32/MPEG-2 (polynomial 0x04C11DB7, most significant bit first,
// no reflection, no final exclusive-or) from a caller-given start value. Starting from 0xFFFFFFFF
// gives CRC-32/MPEG-2; the preference store starts from 0.
#pragma once

// The register after feeding length bytes from crc; a length below 1 returns crc.
unsigned crc32Update(unsigned crc, const unsigned char* data, int length);
