#include "disc/data_file_lookup.h"

#include "disc/byte_source.h"

namespace bq {

DataFileLookup diskFileLookup()
{
    return [](const std::string& path) -> std::optional<std::uint64_t> {
        const auto source = FileByteSource::open(path);
        if (!source) return std::nullopt;
        return source->size();
    };
}

}  // namespace bq
