#pragma once

#include "ident/virtual_drive.h"

#include <memory>
#include <string>

namespace bq {

class IsoFileSystem;

// The drive used when no program is named: "mounting" opens the image with the program's own
// disc readers, so that its files are read with nothing else installed. A descriptor file is
// followed to the file holding its sectors (X.mds to X.mdf, X.b5t to X.b5i, X.bwt to X.bwi).
class BuiltInDrive : public VirtualDrive {
public:
    BuiltInDrive();
    ~BuiltInDrive() override;

    // Always true: there is nothing to start. An image that does not open has no files.
    bool mount(const std::string& imagePath) override;
    // The file's bytes, held while the drive stays mounted.
    std::unique_ptr<ByteSource> openFile(std::string_view path) override;
    bool unmount() override;
    // The disc image's reason when it did not open.
    std::string failure() const override;

private:
    std::unique_ptr<IsoFileSystem> fileSystem_;
};

std::unique_ptr<VirtualDrive> createBuiltInDrive();

// The file whose sectors an image file's descriptor describes, as it exists beside it (any
// case); the image file itself when it is no such descriptor or its data file is missing.
std::string sectorFileOf(const std::string& imagePath);

}  // namespace bq
