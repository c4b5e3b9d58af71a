// tests of the shell: to be written
