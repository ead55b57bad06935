#pragma once

// One XML document of the application (settings, circuits, atlas description, database
// configuration, reports): the tree read from or made for it and the file path it belongs to.
// Values are read and written through the cursors (beacon::ROperator and its kin). Failures
// throw velm::exception; the document stays usable after them.

#include "common/rovenna_export.h"
#include "common/xpath_node.h"

#include <string>

namespace beacon {

// A fixed underlying type: callers may pass any number, which the factory refuses.
enum DocumentType : unsigned { XmlDocument = 1 };

class ROVENNA_EXPORT Doc {
public:
    // A new empty document for XmlDocument, null for any other type; the caller deletes it.
    static Doc* createDoc(DocumentType type);

    Doc();
    virtual ~Doc();
    // The path of the last init or save with a path.
    virtual std::wstring name() const;

    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;

    // Reads the file into a new tree in place of the old one; the path is kept even when that
    // fails ("Can't parse file '<path>'" for a file that is missing, empty or not well formed).
    void init(const wchar_t* path, bool unused = false);
    // A new tree: the declaration "xml" (version "1.0", encoding "utf-8") holding the root
    // element. "Doc already inited." when the document has a path or a tree.
    void create(const wchar_t* rootName);
    // Writes the tree to the stored path; nothing without a tree. "Can't save file '<path>'."
    // when the file could not be written, the old file then stays as it was.
    void save();
    // Stores the path, then writes the tree there ("Can't save file." on failure); nothing
    // without a tree or with a null path.
    void save(const wchar_t* path);
    // A document that holds a secret (a stored password) is saved readable by its owner alone,
    // a file saved before with wider permissions included.
    void setPrivate(bool isPrivate) { m_private = isPrivate; }
    // Frees the tree and forgets the path.
    void clean();
    // The tree's top node (shared), or the empty node.
    XPathNode implementation() const;

private:
    XPathNode* m_pTree;
    std::wstring m_path;
    bool m_private = false;
};

} // namespace beacon
