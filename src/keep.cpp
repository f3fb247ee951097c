// Lets a library exist before its room has sources of its own.
namespace bw {}
