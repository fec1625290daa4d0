#pragma once
// The TagLib tag types the tag readers and writers name, without TagLib's headers.

namespace TagLib {
namespace ID3v1 {
class Tag;
}
namespace ID3v2 {
class Tag;
}
namespace APE {
class Tag;
}
namespace ASF {
class Tag;
class Attribute;
}
} // namespace TagLib
