// Wyvrel's status codes, one name per code. An operation answers 0 or one
// of these, with a text for the user or the log. A code keeps its value for
// good: the client compares against it.
#pragma once

namespace wyvrel {

constexpr int kOk = 0;
// An argument that the operation cannot take: a missing out pointer, a
// missing builder callback.
constexpr int kBadArgument = -1;
// The file list is no JSON array of texts.
constexpr int kBadFileList = -2;
// The options are no JSON object, or an option has a wrong type or value.
constexpr int kBadOptions = -3;
// A callback of the client answered with an error (set by the client's
// bridge; the library goes on as the operation says).
constexpr int kCallbackFailed = -4;
// An unexpected failure inside the library, such as memory running out.
constexpr int kInternal = -5;

// Faults of one document. They never end a build: the file is marked with
// Error in the analysis and the text goes into the error text.
constexpr int kFileUnreadable = -101;   // missing, not a regular file, cannot be read
constexpr int kFileTooLarge = -102;     // above the size bounds, packed or unpacked
constexpr int kFileTypeUnknown = -103;  // neither .docx nor .txt
constexpr int kNotZip = -104;           // not a zip archive, or a damaged one
constexpr int kNoDocumentPart = -105;   // no main document part in the package
constexpr int kBadXml = -106;           // malformed XML, a DTD, or too deeply nested
constexpr int kBadEncoding = -107;      // text that converts to no Unicode
constexpr int kNotDraft = -108;         // a translation without the draft marker
constexpr int kWriteFailed = -109;      // the output file could not be written

// The library side, which asks the agent Tessarin. A text that names an
// operation of the agent says which call failed; where the agent answered,
// it also carries the agent's own code ("the agent answered -685").
constexpr int kNoAgent = -201;         // no config.check with an address, or nothing answers there
constexpr int kAgentTimeout = -202;    // the agent did not answer within the call's time-out
constexpr int kNotSignedIn = -203;     // no HandleAll has signed a user in
constexpr int kAgentRefused = -204;    // the agent answered with a failure code
constexpr int kBadAgentReply = -205;   // a reply whose JSON has the wrong shape

// The name of a code, for logs ("kBadXml"); "unknown" for others.
constexpr const char* WyvrelCodeName(int code) {
  switch (code) {
    case kOk: return "kOk";
    case kBadArgument: return "kBadArgument";
    case kBadFileList: return "kBadFileList";
    case kBadOptions: return "kBadOptions";
    case kCallbackFailed: return "kCallbackFailed";
    case kInternal: return "kInternal";
    case kFileUnreadable: return "kFileUnreadable";
    case kFileTooLarge: return "kFileTooLarge";
    case kFileTypeUnknown: return "kFileTypeUnknown";
    case kNotZip: return "kNotZip";
    case kNoDocumentPart: return "kNoDocumentPart";
    case kBadXml: return "kBadXml";
    case kBadEncoding: return "kBadEncoding";
    case kNotDraft: return "kNotDraft";
    case kWriteFailed: return "kWriteFailed";
    case kNoAgent: return "kNoAgent";
    case kAgentTimeout: return "kAgentTimeout";
    case kNotSignedIn: return "kNotSignedIn";
    case kAgentRefused: return "kAgentRefused";
    case kBadAgentReply: return "kBadAgentReply";
  }
  return "unknown";
}

}  // namespace wyvrel
