// What a standard stream carries. DOS text (code page 437) and host names go
// onto a terminal and into a Linux file or pipe, a log a person or a script
// reads, as UTF-8; onto the DOS byte stream as code page 437 bytes, as the
// same run on the PC wrote them. The DOS byte stream is what the
// interpreter's own > and >> write (the listing "dir > dm~tmp" that tarven
// reads), and every file or pipe when TEXTRT_STREAMS=dos asks for it.
#pragma once

#include <string>
#include <string_view>

namespace textrt::system {

enum class StreamText {
  terminal,  // a terminal: UTF-8
  host,      // a Linux file or pipe: UTF-8
  dos,       // the DOS byte stream: code page 437 bytes
};

// The setting that gives the DOS byte stream back: TEXTRT_STREAMS=dos.
inline constexpr const char* streams_setting = "TEXTRT_STREAMS";
// The interpreter's mark of the file its > or >> sent standard output to,
// "DEVICE:INODE", for the programs it runs: a stream open on that very file
// is the DOS byte stream.
inline constexpr const char* dos_redirection_variable = "TEXTRT_DOS_REDIRECTION";

// What the stream of a descriptor carries.
[[nodiscard]] StreamText stream_text_of(int fd);

// DOS text as a stream carries it: its UTF-8, or its own bytes on the DOS
// byte stream.
[[nodiscard]] std::string dos_text_for(StreamText stream, std::string_view dos_text);
// A host name as a stream shows it (shown_names.h): UTF-8, or on the DOS
// byte stream its code page 437 form, '?' for what the code page lacks.
[[nodiscard]] std::string host_name_for(StreamText stream, std::string_view host_name);

// The mark of the file fd is open on, for dos_redirection_variable; empty
// when fd is open on nothing.
[[nodiscard]] std::string dos_redirection_mark(int fd);

}  // namespace textrt::system
