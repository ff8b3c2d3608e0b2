namespace pellmora {}
