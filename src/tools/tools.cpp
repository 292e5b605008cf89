// Keeps the tools library non-empty; each tool lives in a file of its own beside this one.
