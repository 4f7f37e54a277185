#pragma once
// Whether git may have written tracked files to the work tree other than as
// their blobs hold them: with line ends converted (core.autocrlf, or the
// text, eol and crlf attributes), through a filter, with ident expanded or
// in another encoding. Where it may, a file that git finds unchanged since
// it was checked out may still differ from its blob byte for byte.
#include "git/discovery.h"
#include "git/index.h"

namespace dirtally {

// Reads every attribute file git would: the tracked .gitattributes files as
// the work tree holds them, info/attributes, core.attributesFile and the
// system's. Any of them that cannot be read, or a line naming one of those
// attributes (set, or given a value), says yes.
bool checkout_may_convert(const GitLocation& location, const TrackedPaths& tracked);

}  // namespace dirtally
