// The module's code lives in the static library, linked whole; this unit only gives the target a source.
