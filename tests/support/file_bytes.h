/*
 * Declares whole-file reading and writing of bytes, with failures reported as exceptions.
 */
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bq::test {

void writeBytes(const std::filesystem::path& file, std::string_view bytes);
std::string readBytes(const std::filesystem::path& file);

}  // namespace bq::test
