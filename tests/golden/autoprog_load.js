with( tavik ) {
    chip="27C256";
    isConfig=false;
    isMain=true;
    isEeprom=false;
    load("sub\\f.hex",0x0,-1,0x0,true);
    load("a\"b.hex",0x0,0x7FFF,0x0,true);
    load("a\");erase();//.hex",0x100,-1,0x10,false);
    load("two\nlines\t\x01.hex",0x0,-1,0x0,true);
    loadEncryptArray("keys\\k.bin");
    loadEncryptArray("k\"ey.bin");
    programEncrypt();
}