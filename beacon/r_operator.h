#pragma once

// A read cursor on a document: it stands on one node, moves among nodes of the same name and
// reads typed values at paths relative to its node.
//
// Paths are those of beacon::XPathNode. One that begins with "/" starts below the document's
// root element whatever its name, so "/APP" is the element APP under the root of the settings
// document. A null path means "/", the root element itself.
//
// Every read comes twice: one throws "Can't read." when the path selects nothing or the node's
// text is empty; the other, with std::nothrow, gives the default (or "") instead. Texts that are
// present but no number convert as velm::WNumber converts them.

#include "beacon/doc.h"
#include "common/rovenna_export.h"
#include "common/xpath_node.h"

#include <new>
#include <string>

namespace beacon {

class ROVENNA_EXPORT ROperator {
public:
    ROperator();
    // Stands on the node the path selects in the document (see init).
    ROperator(Doc* doc, const wchar_t* path, const wchar_t* keyPath = nullptr, const wchar_t* keyValue = nullptr,
              const wchar_t* unused1 = nullptr, const wchar_t* unused2 = nullptr);
    // Starts on the parent's node, then moves along the path when it selects something.
    ROperator(const ROperator& parent, const wchar_t* path);
    // Copies the node and whether it is valid; the copy visits siblings by name.
    ROperator(const ROperator& other);
    // Takes the node and whether it is valid; keeps how this cursor visits siblings.
    ROperator& operator=(const ROperator& other);

    // The virtual operations keep this order, which the derived cursors extend.
    virtual ~ROperator();

    virtual std::wstring read(const wchar_t* path, const std::nothrow_t&) const;
    virtual std::wstring read(const wchar_t* path) const;
    virtual std::wstring read(const std::nothrow_t&) const;
    virtual std::wstring read() const;

    // The second argument only selects the type.
    virtual unsigned long long read(const wchar_t* path, unsigned long long) const;
    virtual long long read(const wchar_t* path, long long) const;
    virtual std::wstring read(const wchar_t* path, const std::wstring&) const;
    virtual float read(const wchar_t* path, float) const;
    virtual double read(const wchar_t* path, double) const;
    virtual unsigned long read(const wchar_t* path, unsigned long) const;
    virtual long read(const wchar_t* path, long) const;
    virtual unsigned int read(const wchar_t* path, unsigned int) const;
    virtual int read(const wchar_t* path, int) const;
    virtual unsigned short read(const wchar_t* path, unsigned short) const;
    virtual short read(const wchar_t* path, short) const;

    virtual unsigned long long read(const wchar_t* path, unsigned long long def, const std::nothrow_t&) const;
    virtual long long read(const wchar_t* path, long long def, const std::nothrow_t&) const;
    virtual std::wstring read(const wchar_t* path, const std::wstring& def, const std::nothrow_t&) const;
    virtual float read(const wchar_t* path, float def, const std::nothrow_t&) const;
    virtual double read(const wchar_t* path, double def, const std::nothrow_t&) const;
    virtual unsigned long read(const wchar_t* path, unsigned long def, const std::nothrow_t&) const;
    virtual long read(const wchar_t* path, long def, const std::nothrow_t&) const;
    virtual unsigned int read(const wchar_t* path, unsigned int def, const std::nothrow_t&) const;
    virtual int read(const wchar_t* path, int def, const std::nothrow_t&) const;
    virtual unsigned short read(const wchar_t* path, unsigned short def, const std::nothrow_t&) const;
    virtual short read(const wchar_t* path, short def, const std::nothrow_t&) const;

    // "" when the cursor stands on no node.
    virtual std::wstring nodeName() const;
    virtual bool isValid() const;
    virtual bool pathExist(const wchar_t* path) const;
    // No sibling element of any name before (after) the node.
    virtual bool atFirst() const;
    virtual bool atLast() const;
    // To the first (last) child element of the node's parent, whatever its name; the valid flag
    // stays as it is.
    virtual void toFirst();
    virtual void toLast();
    // To the next (previous) sibling element of the node's name, or of any name when the path of
    // the last init or setPath ended in "*". With none left the cursor stands on the document's
    // top node and is not valid.
    virtual bool next();
    virtual bool prev();
    virtual bool operator++(int);
    virtual bool operator--(int);

    // Evaluates the path from the document's top node. Without a key: stands on the first node
    // found. With a key path and a key value: on the first node found that has, at the key path,
    // a node whose text equals the key value exactly. When none qualifies, stands on the top node
    // and is not valid. The last two texts have no effect.
    bool init(Doc* doc, const wchar_t* path, const wchar_t* keyPath = nullptr, const wchar_t* keyValue = nullptr,
              const wchar_t* unused1 = nullptr, const wchar_t* unused2 = nullptr);
    // Stands on the first node the path selects from the parent's node, else on no node.
    bool init(const ROperator& parent, const wchar_t* path);
    // Moves to the first node the path selects from the current node; stays when there is none.
    // The result is also the new valid flag. The bool has no effect.
    bool setPath(const wchar_t* path, const std::nothrow_t&, bool unused = false);
    // The same, but "Can't set path." when the path selects nothing.
    bool setPath(const wchar_t* path, bool unused = false);
    // Stands on no node, not valid.
    void clean();

protected:
    // The path as it is evaluated from the node: null means "/", and a path that begins with "/"
    // gets the root element's name put in front, unless the root element is itself the top node
    // (a file without a declaration). Empty when the node is empty.
    static std::wstring preparePath(const wchar_t* path, const XPathNode& from);
    std::vector<XPathNode> select(const wchar_t* path) const { return m_node.evaluate(preparePath(path, m_node)); }

    XPathNode m_node;
    bool m_valid;
    bool m_wildcard;

private:
    bool readText(const wchar_t* path, std::wstring& text) const;
    template <class T>
    T readAs(const wchar_t* path) const;
    template <class T>
    T readAs(const wchar_t* path, T def) const;
    void standOn(const std::vector<XPathNode>& found, const std::wstring& preparedPath);
    bool move(bool forward);
};

} // namespace beacon
