// A stdio stream that writes through a Python binary file object (a file
// opened with "wb", io.BytesIO, a socket's makefile("wb")), so that the
// object's own buffering and position stay right.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdio>
#include <memory>

namespace quartet {

namespace py = pybind11;

struct PythonFile {
  py::object file;
  bool seekable = false;  // seekable() and not appending: the header can be completed
  std::unique_ptr<py::error_already_set> error;  // the first exception its methods raised
};

// A stream over `target`, which must have write(); null (errno set) when none
// can be made. The stream takes the GIL for each call into the object, and
// closing it flushes the object but leaves it open.
FILE* open_python_file(PythonFile& target);

}  // namespace quartet
