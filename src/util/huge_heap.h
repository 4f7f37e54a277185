#pragma once

namespace dirtally {

// Asks for the heap to be backed by transparent huge pages where the system
// offers them on request. On virtual machines a first touch of a 4 KiB page
// can cost more than ten microseconds, and building the language tables alone
// touches hundreds of pages; one 2 MiB page costs one fault. Call it first
// thing in main, before the heap has grown; it is harmless where huge pages
// are unavailable.
void prefer_huge_heap_pages();

}  // namespace dirtally
