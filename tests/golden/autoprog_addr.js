with( tavik ) {
    chip="27C256";
    isConfig=false;
    isMain=true;
    isEeprom=false;
    program(100,1ff);
    compare(0x0,0xff);
    reload(-1,-1);
    read(0x10,-1);
    blankCheck();
    dataFitCheck();
    checkTest();
}