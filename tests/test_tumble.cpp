// tests of the tumble: to be written
