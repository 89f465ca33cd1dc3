"""A reader of the lexicon source (data/lexicon) for checking what the
database files hold against what was written."""

import os
import re

POS_OF_FILE = {"noun": "noun", "verb": "verb", "adj": "adj", "adv": "adv"}
NOT_LEXFILES = {"noun.exc", "verb.exc", "adj.exc", "adv.exc", "cousin.tps", "cousin.exc"}
WORD_RE = re.compile(r"^(?P<text>[^(#\[]+?)(?:\((?P<marker>a|p|ip)\))?(?:#(?P<lexid>\d+))?"
                     r"(?:\[(?P<rank>\d+)\])?$")


def lemma_of(text):
    return text.strip().replace(" ", "_").lower()


class Record:
    def __init__(self, ident, lexfile, words):
        self.id = ident
        self.lexfile = lexfile
        self.pos = POS_OF_FILE[lexfile.split(".")[0]]
        self.words = words  # [(shown text, marker or None, explicit lexid or None, rank or None)]
        self.gloss_parts = []
        self.pointers = []  # [(symbol, target id, target word or None, from word or None)]
        self.head = None
        self.frames = []    # [(frame, word lemma or None)]

    @property
    def gloss(self):
        return " ".join(self.gloss_parts) if self.gloss_parts else None

    @property
    def lemmas(self):
        return [lemma_of(w[0]) for w in self.words]

    def word_number(self, lemma):
        return self.lemmas.index(lemma_of(lemma)) + 1


def parse_words(text):
    words = []
    for raw in text.split(","):
        m = WORD_RE.match(raw.strip())
        assert m, raw
        shown = m["text"].strip().replace("_", " ")
        words.append((shown, m["marker"], int(m["lexid"]) if m["lexid"] else None,
                      int(m["rank"]) if m["rank"] else None))
    return words


def read_lexicon(directory):
    """{id: Record} of every lexicographer file in `directory`."""
    records = {}
    for name in sorted(os.listdir(directory)):
        if name in NOT_LEXFILES or name.startswith(".") or name.startswith("README") \
                or name.endswith("~"):
            continue
        current = None
        with open(os.path.join(directory, name), encoding="utf-8") as f:
            for line in f:
                line = line.rstrip().replace("\t", " ")
                if not line or line.startswith("#"):
                    continue
                if not line.startswith(" "):
                    ident, _, words = line.partition(":")
                    current = Record(ident.strip(), name, parse_words(words))
                    records[current.id] = current
                    continue
                body = line.strip()
                if body.startswith("gloss:"):
                    current.gloss_parts.append(body[len("gloss:"):].strip())
                elif body.startswith("head:"):
                    current.head = body[len("head:"):].strip()
                elif body.startswith("frames"):
                    head, _, numbers = body.partition(":")
                    who = head[len("frames"):].strip() or None
                    current.frames += [(int(n), who) for n in numbers.split()]
                else:
                    parts = body.split()
                    symbol, targets, source = parts[0], parts[1:], None
                    if len(targets) >= 2 and targets[-2] == "from":
                        source, targets = targets[-1], targets[:-2]
                    for t in targets:
                        ident, _, word = t.partition(":")
                        current.pointers.append((symbol, ident, word or None, source))
    return records
