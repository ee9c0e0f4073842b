// Keeps the library non-empty until its first layer lands.
