#pragma once

#include <string_view>

namespace bq {

enum class MessageIcon { Information, Exclamation };

// What a running job may ask of its front end. The jobs and everything below them know no
// toolkit and no console: the dialog and the terminal are two hosts. Called from the job's
// worker thread.
class JobHost {
public:
    virtual ~JobHost() = default;

    // A message the user must see before the job goes on; an empty caption means the program's own.
    virtual void showMessage(std::string_view text, MessageIcon icon, std::string_view caption) = 0;
};

}  // namespace bq
