with( tavik ) {
    chip="AM29F010";
    isConfig=false;
    isMain=true;
    isEeprom=false;
    var arr0=new Array(2);
    arr0[0]=0xF5;
    arr0[1]=0xF;
    erase(arr0);
    var arr1=new Array(1);
    arr1[0]=0x6;
    programProtect(arr1);
    erase();
    unprotectAll();
    var arr3=new Array(1);
    arr3[0]=0x1;
    programSecret(arr3);
}