// tests of the sprite: to be written
