// XML property lists: the text is read once into a flat list of small nodes (texts stay where
// they are in the input unless references have to be decoded), then written in the platform's
// layout with every dictionary's keys sorted. The tokens come from XmlLexer, the leaf values
// from xml_values.
#include <algorithm>
#include <cstring>
#include <vector>

#include "plutil/readers.h"
#include "plutil/xml_lexer.h"
#include "plutil/xml_values.h"

namespace {

enum NodeType : uint8_t {
  kArray,
  kDict,
  kString,
  kKey,
  kInteger,
  kReal,
  kDate,
  kData,
  kTrue,
  kFalse
};

enum NodeFlag : uint8_t {
  kInArena = 1,      // the text lies in the lexer's arena of decoded texts, not in the input
  kEscapedText = 2,  // the text is written as it stands (it holds exactly our escapes)
  kNegative = 4,     // an integer below zero; `value` is its magnitude
};

// Nodes lie in document order with a container directly before its descendants, so no child
// pointers are needed. In `<array><string>a</string><true/></array>` the array is node 0 with size
// 2 and value 3, and its children are nodes 1 and 2. Texts are kept as offsets because the arena
// can move when it grows.
struct Node {
  uint8_t type;
  uint8_t flags;
  uint32_t size;   // text bytes, or a container's children
  uint64_t value;  // text offset, integer magnitude, bits of a double, or for a container
                   // the index just past its last descendant
};

bool Equals(const char* s, size_t n, const char* literal) {
  return std::strlen(literal) == n && std::memcmp(s, literal, n) == 0;
}

// Works in two passes: ParseDocument fills m_nodes, then WriteNode walks them from index 0.
// Nothing is written before the whole input has been parsed, so malformed input gives no output.
// Texts may still lie in the input while writing, so the input must outlive both passes.
class XmlReader {
 public:
  XmlReader(const uint8_t* data, size_t size, PlistXmlOut& out, int max_depth)
      : m_lex(data, size, out), m_out(out), m_max_depth(max_depth) {}

  bool Convert() {
    // Text sizes and node indices are kept in 32 bits, so larger input is refused before parsing.
    if (static_cast<uint64_t>(m_lex.size()) > UINT32_MAX) return m_out.Fail("file too large");
    m_nodes.reserve(static_cast<size_t>(m_lex.size()) / 16 + 16);
    if (!ParseDocument()) return false;
    // One list for each nesting level, made before writing starts. WriteDict holds a reference to
    // its list while deeper dictionaries fill theirs, and growing the outer vector at that time
    // would leave the reference dangling.
    m_pairs.resize(static_cast<size_t>(m_max_depth) + 1);
    return m_out.Header() && WriteNode(0, 0, 0) && m_out.Footer();
  }

 private:
  // ---- the document around the root ----

  bool ParseDocument() {
    if (!m_lex.ReadProlog()) return false;
    if (m_lex.AtEnd()) return m_lex.Fail("no property list element");
    bool wrapped = false;
    // The wrapper is optional, but once opened it must be closed after exactly one value.
    if (m_lex.AtStartTag("plist")) {
      XmlLexer::Tag tag;
      if (!m_lex.ReadTag(tag)) return false;
      if (tag.empty) return m_lex.Fail("<plist> holds no object");
      wrapped = true;
      if (!m_lex.SkipMisc()) return false;
      // Caught here to give a precise message; ParseValue would only report an unexpected end tag.
      if (m_lex.StartsWith("</plist")) return m_lex.Fail("<plist> holds no object");
    }
    if (!ParseValue()) return false;
    if (!m_lex.SkipMisc()) return false;
    if (wrapped) {
      if (m_lex.StartsWith("</plist")) {
        if (!m_lex.ReadEndTag("plist")) return false;
      } else {
        return m_lex.Fail(m_lex.AtEnd() ? "<plist> not closed"
                                        : "<plist> holds more than one object");
      }
      if (!m_lex.SkipMisc()) return false;
    }
    if (!m_lex.AtEnd()) return m_lex.Fail("text after the property list");
    return true;
  }

  // ---- values ----

  bool ParseLeaf(const XmlLexer::Tag& tag, Node& node) {
    const char* name = tag.name;
    const size_t n = tag.name_size;
    auto type_is = [&](const char* literal) { return Equals(name, n, literal); };
    if (type_is("true") || type_is("false")) {
      node.type = type_is("true") ? kTrue : kFalse;
      if (tag.empty) return true;
      m_lex.SkipSpace();
      return m_lex.ReadEndTag(node.type == kTrue ? "true" : "false");
    }
    const char* literal;
    if (type_is("string")) node.type = kString, literal = "string";
    else if (type_is("key")) node.type = kKey, literal = "key";
    else if (type_is("integer")) node.type = kInteger, literal = "integer";
    else if (type_is("real")) node.type = kReal, literal = "real";
    else if (type_is("date")) node.type = kDate, literal = "date";
    else if (type_is("data")) node.type = kData, literal = "data";
    else {
      const std::string what = "unknown element <" + std::string(name, n) + ">";
      return m_lex.Fail(what.c_str());
    }
    // A self-closing element keeps this empty text. That is a valid string, key or data value,
    // while numbers and dates are refused further down.
    XmlText text{m_lex.position(), 0};
    bool in_arena = false, escaped = true;
    // Keys are compared and numbers parsed, so only strings may keep their escapes.
    if (!tag.empty && !m_lex.ReadContent(literal, node.type == kString, text, in_arena, escaped))
      return false;
    std::string& arena = m_lex.arena();
    // Decoded text sits at the end of the arena, so taking off its size gives the arena's length
    // before this element. Strings and keys stay there; the other kinds cut the arena back to this
    // mark once their value is parsed.
    const size_t arena_mark = arena.size() - (in_arena ? text.size : 0);
    if (node.type == kString || node.type == kKey) {
      node.value =
          static_cast<uint64_t>(in_arena ? text.data - arena.data() : text.data - m_lex.begin());
      node.size = static_cast<uint32_t>(text.size);
      node.flags = static_cast<uint8_t>((in_arena ? kInArena : 0) | (escaped ? kEscapedText : 0));
      return true;
    }
    if (node.type == kData) {
      // The bytes are decoded into a string of their own because `text` may itself lie in the part
      // of the arena that is cut off and overwritten next.
      std::string bytes;
      if (const char* error = ParseXmlData(text, bytes)) return m_lex.Fail(error);
      arena.resize(arena_mark);
      node.value = arena.size();
      node.size = static_cast<uint32_t>(bytes.size());
      node.flags = kInArena;
      arena += bytes;
      return true;
    }
    if (tag.empty) return m_lex.Fail("empty number or date");
    const char* error;
    if (node.type == kInteger) {
      bool negative;
      error = ParseXmlInteger(text, node.value, negative);
      // The sign of `-0` is dropped, so it is written as 0.
      if (!error && negative && node.value) node.flags |= kNegative;
    } else {
      double d = 0;
      error = node.type == kReal ? ParseXmlReal(text, d) : ParseXmlDate(text, d);
      std::memcpy(&node.value, &d, 8);
    }
    arena.resize(arena_mark);
    return error ? m_lex.Fail(error) : true;
  }

  // One value (the root), with everything inside it.
  bool ParseValue() {
    // A container whose end tag has not been read yet. In a dictionary want_key starts true, turns
    // false after a key and true again after a value; arrays ignore it.
    struct Open {
      uint32_t node;
      bool dict;
      bool want_key;
    };
    std::vector<Open> stack;
    for (;;) {
      if (!m_lex.SkipMisc()) return false;
      if (m_lex.AtEnd()) return m_lex.Fail("unexpected end of file");
      if (!m_lex.StartsWith("<")) return m_lex.Fail("unexpected text");
      if (m_lex.AtEndTag()) {
        if (stack.empty()) return m_lex.Fail("unexpected end tag");
        Open& open = stack.back();
        if (!m_lex.ReadEndTag(open.dict ? "dict" : "array")) return false;
        if (open.dict && !open.want_key) return m_lex.Fail("key without a value");
        // The descendants have just been added, so the present node count is the index past the
        // last of them.
        m_nodes[open.node].value = m_nodes.size();
        stack.pop_back();
        if (stack.empty()) return true;
        // The closed container was itself a value, so a dictionary around it expects a key next.
        stack.back().want_key = true;
        continue;
      }
      const char* tag_start = m_lex.position();
      XmlLexer::Tag tag;
      if (!m_lex.ReadTag(tag)) return false;
      const bool is_key = Equals(tag.name, tag.name_size, "key");
      if (!stack.empty()) {
        Open& open = stack.back();
        if (open.dict && open.want_key != is_key) {
          return m_lex.FailAt(tag_start,
                              open.want_key ? "expected <key> in <dict>" : "key without a value");
        }
        if (!open.dict && is_key) return m_lex.FailAt(tag_start, "<key> outside a dictionary");
        // Keys and values both count, so a dictionary of three entries has size 6. The key checks
        // above and at the end tag keep that number even, which WriteDict needs when it steps by
        // two.
        ++m_nodes[open.node].size;
        if (m_nodes[open.node].size == UINT32_MAX) return m_lex.FailWhole("container too large");
      } else if (is_key) {
        return m_lex.FailAt(tag_start, "<key> outside a dictionary");
      }
      if (m_nodes.size() >= UINT32_MAX - 1) return m_lex.FailWhole("too many objects");
      const uint32_t index = static_cast<uint32_t>(m_nodes.size());
      // The node is added before its content is read, so that a container comes ahead of its
      // children. The type is provisional and is set below.
      m_nodes.push_back(Node{kString, 0, 0, 0});
      const bool dict = Equals(tag.name, tag.name_size, "dict");
      if (dict || Equals(tag.name, tag.name_size, "array")) {
        // The limit also holds for empty containers. It bounds both the recursion of WriteNode and
        // the levels used as an index into m_pairs.
        if (stack.size() >= static_cast<size_t>(m_max_depth)) {
          const std::string what =
              "containers nested deeper than " + std::to_string(m_max_depth) + " levels";
          return m_lex.FailWhole(what.c_str());
        }
        m_nodes[index].type = dict ? kDict : kArray;
        if (tag.empty) {
          // No end tag will follow, so the end index is set at once, and the element then updates
          // want_key below as a leaf does.
          m_nodes[index].value = index + 1;
        } else {
          stack.push_back({index, dict, true});
          continue;
        }
      } else {
        Node node = m_nodes[index];
        if (!ParseLeaf(tag, node)) return false;
        m_nodes[index] = node;
      }
      if (stack.empty()) return true;
      if (stack.back().dict) stack.back().want_key = !is_key;
    }
  }

  // ---- writing ----

  const uint8_t* TextOf(const Node& n) const {
    const char* base = (n.flags & kInArena) ? m_lex.arena().data() : m_lex.begin();
    return reinterpret_cast<const uint8_t*>(base + n.value);
  }

  // Gives the index of the next sibling, stepping over a container's descendants in one move.
  uint32_t Next(uint32_t i) const {
    const Node& n = m_nodes[i];
    return n.type == kArray || n.type == kDict ? static_cast<uint32_t>(n.value) : i + 1;
  }

  struct Pair {
    uint32_t key;
    uint32_t value;
  };

  bool WriteNode(uint32_t i, int indent, size_t level) {
    const Node& n = m_nodes[i];
    switch (n.type) {
      case kArray: {
        if (n.size == 0) return m_out.Line(indent, "<array/>", 8);
        if (!m_out.Line(indent, "<array>", 7)) return false;
        uint32_t child = i + 1;
        for (uint32_t k = 0; k < n.size; ++k, child = Next(child)) {
          if (!WriteNode(child, indent + 1, level + 1)) return false;
        }
        return m_out.Line(indent, "</array>", 8);
      }
      case kDict: return WriteDict(i, indent, level);
      case kString:
        return m_out.String(indent, TextOf(n), n.size,
                            (n.flags & kEscapedText) ? PlistText::kEscaped : PlistText::kUtf8);
      case kInteger: return m_out.Integer(indent, n.value, (n.flags & kNegative) != 0);
      case kReal:
      case kDate: {
        double d;
        std::memcpy(&d, &n.value, 8);
        return n.type == kReal ? m_out.Real(indent, d) : m_out.Date(indent, d);
      }
      case kData: return m_out.Data(indent, TextOf(n), n.size);
      case kTrue: return m_out.Line(indent, "<true/>", 7);
      case kFalse: return m_out.Line(indent, "<false/>", 8);
      // WriteDict writes the keys itself and ParseValue accepts them only in dictionaries, so a
      // key arriving here means the node list is inconsistent.
      default: return m_out.Fail("internal error: stray key");
    }
  }

  bool WriteDict(uint32_t i, int indent, size_t level) {
    const Node& n = m_nodes[i];
    if (n.size == 0) return m_out.Line(indent, "<dict/>", 7);
    std::vector<Pair>& pairs = m_pairs[level];
    pairs.clear();
    uint32_t child = i + 1;
    for (uint32_t k = 0; k < n.size; k += 2) {
      // A key is one node, so its value comes right after it. The value may be a container, so the
      // following key has to be found with Next.
      const uint32_t value = child + 1;
      pairs.push_back({child, value});
      child = Next(value);
    }
    auto compare = [this](const Pair& a, const Pair& b) {
      const Node& ka = m_nodes[a.key];
      const Node& kb = m_nodes[b.key];
      return ComparePlistKeysUtf8(TextOf(ka), ka.size, TextOf(kb), kb.size);
    };
    // Sorted by key, stable, and a repeated key keeps its first value.
    SortPlistEntries(pairs, [&](const Pair& a, const Pair& b) { return compare(a, b) < 0; });
    // The stable sort leaves equal keys in input order and std::unique keeps the first of them:
    // `b=1, a=2, b=3` becomes `a=2, b=1`. A dropped value has still been parsed, so an error
    // inside it fails the conversion.
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [&](const Pair& a, const Pair& b) { return compare(a, b) == 0; }),
                pairs.end());
    // Nested containers write at deeper levels, so `pairs` stays put while this one is written.
    if (!m_out.Line(indent, "<dict>", 6)) return false;
    for (const Pair& pair : pairs) {
      const Node& key = m_nodes[pair.key];
      if (!m_out.Key(indent + 1, TextOf(key), key.size, PlistText::kUtf8) ||
          !WriteNode(pair.value, indent + 1, level + 1)) {
        return false;
      }
    }
    return m_out.Line(indent, "</dict>", 7);
  }

  XmlLexer m_lex;
  PlistXmlOut& m_out;
  int m_max_depth;
  std::vector<Node> m_nodes;
  std::vector<std::vector<Pair>> m_pairs;
};

}  // namespace

bool ConvertXmlPlist(const uint8_t* data, size_t size, PlistXmlOut& out, int max_depth,
                     std::string& error) {
  // Success means only that the text is in `out`; its last block may still be in the buffer until
  // the caller runs Finish. `error` is set on failure alone.
  XmlReader reader(data, size, out, max_depth);
  if (reader.Convert()) return true;
  error = out.error();
  return false;
}
