#include "python_file_stream.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "py_support.h"

namespace quartet {

namespace {

void keep_error(PythonFile& target, py::error_already_set& error) {
  if (!target.error) target.error = std::make_unique<py::error_already_set>(std::move(error));
}

// What write() or seek() returned, which must be a whole number.
py::ssize_t byte_count(const py::object& result, const char* method) {
  if (!py::isinstance<py::int_>(result)) {
    const std::string text =
        std::string(method) + "() returned " + type_name(result) + ", not a number";
    PyErr_SetString(PyExc_TypeError, text.c_str());
    throw py::error_already_set();
  }
  return result.cast<py::ssize_t>();
}

ssize_t write_to(void* cookie, const char* data, size_t size) {
  PythonFile& target = *static_cast<PythonFile*>(cookie);
  py::gil_scoped_acquire gil;
  try {
    size_t done = 0;
    while (done < size) {
      // A copy: the object may keep what it is given.
      const py::object wrote =
          target.file.attr("write")(py::bytes(data + done, py::ssize_t(size - done)));
      if (wrote.is_none()) break;  // as most writers that return nothing: all taken
      const py::ssize_t count = byte_count(wrote, "write");
      if (count <= 0 || size_t(count) > size - done) {
        errno = EIO;
        return 0;
      }
      done += size_t(count);
    }
    return ssize_t(size);
  } catch (py::error_already_set& error) {
    keep_error(target, error);
  } catch (...) {  // nothing may cross stdio
  }
  errno = EIO;
  return 0;
}

int seek_in(void* cookie, off64_t* offset, int whence) {
  PythonFile& target = *static_cast<PythonFile*>(cookie);
  if (!target.seekable) {
    errno = ESPIPE;
    return -1;
  }
  py::gil_scoped_acquire gil;
  try {
    py::object position = target.file.attr("seek")(*offset, whence);
    if (position.is_none()) position = target.file.attr("tell")();
    *offset = off64_t(byte_count(position, "seek"));
    return 0;
  } catch (py::error_already_set& error) {
    keep_error(target, error);
  } catch (...) {
  }
  errno = EIO;
  return -1;
}

int close_on(void* cookie) {
  PythonFile& target = *static_cast<PythonFile*>(cookie);
  py::gil_scoped_acquire gil;
  try {
    if (py::hasattr(target.file, "flush")) target.file.attr("flush")();
    return 0;
  } catch (py::error_already_set& error) {
    keep_error(target, error);
  } catch (...) {
  }
  errno = EIO;
  return -1;
}

// An appended write lands at the end, whatever the position: such an object
// is written as a stream.
bool appends(const py::object& file) {
  const py::object mode = py::getattr(file, "mode", py::none());
  if (py::isinstance<py::str>(mode) && mode.cast<std::string>().find('a') != std::string::npos)
    return true;
  try {
    const int fd = file.attr("fileno")().cast<int>();
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_APPEND);
  } catch (const std::exception&) {  // no descriptor of its own (io.BytesIO)
    return false;
  }
}

bool is_seekable(const py::object& file) {
  if (!py::hasattr(file, "seek") || !py::hasattr(file, "tell")) return false;
  try {
    return py::hasattr(file, "seekable") && file.attr("seekable")().cast<bool>() && !appends(file);
  } catch (const std::exception&) {  // a closed or odd object: written as a stream
    return false;
  }
}

}  // namespace

FILE* open_python_file(PythonFile& target) {
  target.seekable = is_seekable(target.file);
  cookie_io_functions_t calls = {};
  calls.write = write_to;
  calls.seek = seek_in;
  calls.close = close_on;
  return fopencookie(&target, "wb", calls);
}

}  // namespace quartet
