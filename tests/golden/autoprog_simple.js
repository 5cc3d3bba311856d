with( tavik ) {
    chip="PIC16F84";
    isConfig=true;
    isMain=true;
    isEeprom=false;
    var confArr=new Array(2);
    confArr[0]=0x3F;
    confArr[1]=0x0A;
    configData(confArr);
    erase();
    program(-1,-1);
    compare(-1,-1);
}