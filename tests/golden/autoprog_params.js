with( tavik ) {
    chip="27C256";
    isConfig=false;
    isMain=true;
    isEeprom=false;
    var par0=new Object();
    par0.vcp=5.00;
    par0.ivcc=0;
    par0.tim=0.50;
    par0.nwr=25;
    deviceParams(par0);
    var par1=new Object();
    par1.vcp=5.50;
    par1.ivcc=120;
    deviceParams(par1);
}