#pragma once

// The readers of the disc machines: header bytes of the image (GameCube, Saturn, Neo Geo CD),
// the Dreamcast product number, the boot file a PlayStation disc's SYSTEM.CNF names, and
// checksums of files or sectors of the disc.

#include "ident/id_reader.h"

namespace bq {

class VirtualDrive;

// Game code, game code with maker code, game name; for files of 1024 bytes or more.
class NgcReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// The boot product code of SYSTEM.CNF, or the checksum of the boot file it names, or without
// SYSTEM.CNF the checksum of PSX.EXE.
class PsReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// As PsReader, reading the disc's files through a virtual drive: the program drive the context
// names, or the built-in one. The identifier counts only when the drive could be emptied again.
class Ps2Reader : public IdReader {
public:
    Ps2Reader(const ImageContext& context, const MachineInfo& machine);
    // With a drive of the caller's (tests), which must outlive the reader's identification.
    Ps2Reader(const ImageContext& context, const MachineInfo& machine, VirtualDrive& drive);

protected:
    void readIds(ImageFile& image, Identification& found) override;

private:
    VirtualDrive* drive_ = nullptr;  // none: the job's drive, made for the identification
};

// The product number of the boot area, then the checksums of 0GDTEX.PVR and 1ST_READ.BIN.
class DcReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// The product number of the first sector, from a 2048-byte or a raw image, without its punctuation.
class SsReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// The checksum of the first 512 bytes of sector 0.
class MegaCdReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// The text of sector 16 from byte 28 on, up to its first space.
class NeoGeoCdReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

// The checksum of the first 128 sectors of the second track.
class PceCdReader : public IdReader {
public:
    using IdReader::IdReader;

protected:
    void readIds(ImageFile& image, Identification& found) override;
};

}  // namespace bq
