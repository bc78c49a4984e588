// The tool's exit codes: one per kind of refusal, so scripts can tell them apart.
#pragma once

namespace quartet {

inline constexpr int EXIT_CODE_OK = 0;
inline constexpr int EXIT_CODE_FAILED = 1;         // read or write failed, codec failure
inline constexpr int EXIT_CODE_USAGE = 2;          // bad command line, bit rate or output type
inline constexpr int EXIT_CODE_NO_INPUT = 3;       // input missing or unreadable
inline constexpr int EXIT_CODE_BAD_INPUT = 4;      // not audio, not a quartet file
inline constexpr int EXIT_CODE_UNSUPPORTED = 5;    // channels, rate without resampling, version
inline constexpr int EXIT_CODE_OUTPUT_EXISTS = 6;  // output exists and no --force
inline constexpr int EXIT_CODE_CANNOT_WRITE = 7;   // output cannot be created
inline constexpr int EXIT_CODE_DAMAGED =
    8;  // frames concealed or missing (output written unless strict)

}  // namespace quartet
