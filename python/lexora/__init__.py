"""Read the Lexora lexical database of English from Python.

    import lexora
    db = lexora.open()                    # LXSEARCHDIR, else the installed database
    for entry in db.define("dog"):
        for sense in entry.senses:
            print(entry.pos, sense.sense, [w.word for w in sense.words], sense.gloss)

open(path=None) -> Database
    Opens a database directory; DatabaseError (with the start-up lines) when
    it cannot be opened. Several databases may be open at once.

Database
    define(word, pos=None) -> [Entry]   every entry the word reaches
    synset(pos, offset) -> Synset|None  the synset at a byte offset
    lx(*args) -> (text, status)         the lx command on this database
    suggest(word, limit=10) -> [Suggestion]
    complete(prefix, limit=10) -> [str]
    match(query, strategy="prefix", limit=100) -> [str]
    base_forms(word, pos) -> [str]
    search(query, limit=10, pos=None) -> [SearchHit]  words from their meaning
    most_similar(synset, measure="wup", limit=10) -> [(Synset, score)]
    close(); also a context manager

Entry (lemma, pos, sense_count, senses), Synset (offset, pos, type, lexfile,
words, gloss, pointers, frames, sense, depth, information_content;
related(relation), closure(relation, depth=None), hypernym_paths(),
lowest_common_hypernyms(other), shortest_path_distance(other),
similarity(other, measure) with measure 'path', 'lch', 'wup', 'res', 'lin'
or 'jcn': a float, math.inf, or None across parts of speech and for
adjectives and adverbs), Word (word, lexid, marker), Pointer (relation,
symbol, pos, offset, source, target; synset()), Frame (frame, word, text),
Suggestion (lemma, distance, pos, senses) and SearchHit (pos, offset, score,
synset) are plain read-only values; to_dict() on each gives the structure of
the JSON documents of the lexora command. Parts of speech are 'noun', 'verb',
'adj', 'adv' (arguments also take 1-4). Text that is not valid UTF-8 in the
database is read as Latin-1.

Every call releases the GIL while it searches and may be made from many
threads at once.
"""

from ._lexora import _ClosureWalk
from ._lexora import (  # noqa: F401
    __version__,
    Database,
    DatabaseError,
    Entry,
    Frame,
    Pointer,
    SearchHit,
    Suggestion,
    Synset,
    Word,
    default_directory,
    open,
)

__all__ = [
    "open",
    "default_directory",
    "Database",
    "DatabaseError",
    "Entry",
    "Synset",
    "Word",
    "Pointer",
    "Frame",
    "Suggestion",
    "SearchHit",
]


def _walk(walk):
    yield from walk


def _closure(self, relation, depth=None):
    """Synsets reached from this one by following `relation` again and again.

    Returns a generator, breadth first: the synsets one pointer away in
    pointer order, then those two away, and so on; `depth` (None: no limit)
    bounds the number of steps. Each synset comes once and this synset never,
    so a cycle (possible in a damaged database) ends the walk. The arguments
    are checked at the call.
    """
    if depth is not None:
        if isinstance(depth, bool) or not isinstance(depth, int):
            raise TypeError("depth must be an int or None")
        if depth < 0:
            raise ValueError("depth must not be negative")
    first = self.related(relation)  # also checks the relation's name
    return _walk(_ClosureWalk(self, relation, depth, first if depth != 0 else []))


_closure.__name__ = _closure.__qualname__ = "closure"
Synset.closure = _closure

# The classes are lexora's own in reprs, help() and error messages.
for _name in __all__:
    _obj = globals()[_name]
    if isinstance(_obj, type):
        try:
            _obj.__module__ = __name__
        except (AttributeError, TypeError):
            pass
del _name, _obj
