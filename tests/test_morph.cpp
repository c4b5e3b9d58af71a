// tests of the morph: to be written
