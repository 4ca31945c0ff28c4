// Keeps a layer library non-empty before its folder has code.
