#pragma once

// The readers of the cartridge machines: header texts (GBA, N64, FDS), the CRC-32 of a ROM
// without its copier or emulator header (SFC, FC), the CRC-32 of a whole file (WS, Neo Geo).

#include "ident/id_reader.h"

namespace bq {

// Game code, game code with maker code, title; for files of 1024 bytes or more.
class GbaReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// The four-character cartridge code at 0x3B, in whichever of the three byte orders the boot
// word shows (.z64, .v64, .n64), whatever the file's extension.
class N64Reader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// The three bytes at offset 32.
class FdsReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// CRC-32 of the ROM: from byte 512 on when the file has a copier header (its size is 512 more
// than a multiple of 1024), else of the whole file.
class SfcReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// CRC-32 from byte 16 on: the emulator file header is skipped.
class FcReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// CRC-32 of the whole file, once.
class WsReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// CRC-32 of the set's m1 file. A loose file is identified only by a name holding "m1."; its
// machine's rename kind keeps loose files as they are and renames an archive as a whole.
class NeoGeoReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

}  // namespace bq
