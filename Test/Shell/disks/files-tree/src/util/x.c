/* Holds one bare identifier and nothing else. */
x
