// tests of the vortex: to be written
