#!/bin/sh
# The manual page and the bash completion know every option the tool's help
# lists, and `make install` puts both in place.
#   tests/cli/docs_check.sh TOOL SOURCE_DIR BUILD_DIR LOADABLE
# LOADABLE is yes where the installed plug-in and package can be loaded (not
# in a sanitizer build).
set -eu
tool=$1 source=$2 build=$3 loadable=$4
man=$source/docs/quartet.1
completion=$source/tools/completion/quartet
status=0
for command in encode decode test info; do
  for option in $("$tool" help "$command" | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    # roff writes a minus as \-
    if ! grep -q -- "$(printf '%s' "$option" | sed 's/-/\\\\-/g')" "$man"; then
      echo "docs/quartet.1 lacks $command $option"; status=1
    fi
    case $option in --help | --version) continue ;; esac
    if ! grep -q -- "$option" "$completion"; then
      echo "the completion lacks $command $option"; status=1
    fi
  done
done
# The completion offers commands and values.
result=$(bash -c ". '$completion'; COMP_WORDS=(quartet en); COMP_CWORD=1; _quartet; echo \"\${COMPREPLY[*]}\"")
[ "$result" = encode ] || { echo "completion of 'quartet en' gave '$result'"; status=1; }
result=$(bash -c ". '$completion'; COMP_WORDS=(quartet encode --stereo j); COMP_CWORD=3; _quartet; echo \"\${COMPREPLY[*]}\"")
[ "$result" = joint ] || { echo "completion of '--stereo j' gave '$result'"; status=1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
# Under a prefix everything goes there, the plug-in and the Python package
# too: nothing of the system's is replaced.
cmake --install "$build" --prefix "$prefix" >/dev/null
for installed in share/doc/quartet/LICENSE share/man/man1/quartet.1 share/bash-completion/completions/quartet bin/quartet; do
  [ -f "$prefix/$installed" ] || { echo "make install did not install $installed"; status=1; }
done
plugin=$(find "$prefix" -name libgstquartet.so)
package=$(find "$prefix" -path '*-packages/quartet/__init__.py')
if [ -f "$build/gst/plugins/libgstquartet.so" ]; then
  case $plugin in "$prefix"/lib*/gstreamer-1.0/libgstquartet.so) ;; *) echo "the plug-in went to '$plugin'"; status=1 ;; esac
  if [ "$loadable" = yes ] && ! GST_PLUGIN_PATH=$(dirname "$plugin") GST_REGISTRY="$prefix/registry.bin" \
      gst-inspect-1.0 quartet 2>/dev/null | grep -q quartetdemux; then
    echo "GStreamer does not find the plug-in installed under the prefix"; status=1
  fi
fi
if [ -d "$build/python/package" ]; then
  case $package in "$prefix"/lib*/python3*/site-packages/quartet/__init__.py) ;; *) echo "the Python package went to '$package'"; status=1 ;; esac
  site=$(dirname "$(dirname "$package")")
  if [ "$loadable" = yes ] && [ "$(cd / && PYTHONPATH=$site /usr/bin/python3 -c 'import quartet; print(quartet.__file__)')" != "$package" ]; then
    echo "Python does not find the package installed under the prefix"; status=1
  fi
fi
# The licence is stated where users and packagers look for it.
grep -q 'BSD 3-Clause' "$source/LICENSE" || { echo "LICENSE does not state the BSD 3-clause licence"; status=1; }
grep -q 'BSD 3-clause' "$man" || { echo "docs/quartet.1 does not name the licence"; status=1; }
grep -q 'BSD 3-clause' "$build/quartet.pc" || { echo "quartet.pc does not name the licence"; status=1; }
exit $status
