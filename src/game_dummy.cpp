// Keeps the game library non-empty before its first subsystem lands.
