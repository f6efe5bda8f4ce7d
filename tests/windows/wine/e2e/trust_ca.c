/* The Windows side of the end-to-end tests' certificate trust, in the test's own Wine prefix:
 *   trust_ca add <ca.der>        adds the certificate to the local machine's ROOT store
 *   trust_ca check <server.der>  asks the system's chain engine whether it trusts the server
 *                                certificate for server authentication, as Qt's on-demand loading
 *                                of trusted roots asks it; exit 0 when the chain has no error
 * Qt on Windows takes its trusted roots from that store, not from files. Exit 1 on any failure,
 * with the system's error on standard error; 2 for a wrong command line. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
/* After windows.h, which it needs. */
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static int fail(const char *what)
{
    fprintf(stderr, "%s failed: error 0x%08lx\n", what, (unsigned long)GetLastError());
    return 1;
}

/* The whole file into a buffer that the caller frees; NULL when it cannot be read. */
static BYTE *read_file(const wchar_t *path, DWORD *size)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    LARGE_INTEGER length;
    BYTE *data = NULL;
    DWORD got = 0;
    if (GetFileSizeEx(file, &length) && length.QuadPart > 0 && length.QuadPart < (1 << 20)) {
        data = malloc((size_t)length.QuadPart);
        if (data && (!ReadFile(file, data, (DWORD)length.QuadPart, &got, NULL) || got != (DWORD)length.QuadPart)) {
            free(data);
            data = NULL;
        }
    }
    CloseHandle(file);
    *size = got;
    return data;
}

static int add_root(const BYTE *der, DWORD size)
{
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE | CERT_STORE_OPEN_EXISTING_FLAG, L"ROOT");
    if (!store)
        return fail("CertOpenStore(LocalMachine ROOT)");
    PCCERT_CONTEXT added = NULL;
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, size, CERT_STORE_ADD_REPLACE_EXISTING,
                                          &added)) {
        int status = fail("CertAddEncodedCertificateToStore");
        CertCloseStore(store, 0);
        return status;
    }
    CertFreeCertificateContext(added);
    CertCloseStore(store, 0);

    /* Read back through a store opened anew, the way every other program finds it. */
    store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store)
        return fail("CertOpenSystemStore(ROOT)");
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der, size);
    PCCERT_CONTEXT found = wanted
        ? CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, NULL)
        : NULL;
    int status = found ? 0 : fail("finding the added certificate in the ROOT store");
    if (found)
        CertFreeCertificateContext(found);
    if (wanted)
        CertFreeCertificateContext(wanted);
    CertCloseStore(store, 0);
    if (status == 0)
        printf("added to the ROOT store\n");
    return status;
}

static int check_server(const BYTE *der, DWORD size)
{
    PCCERT_CONTEXT certificate = CertCreateCertificateContext(X509_ASN_ENCODING, der, size);
    if (!certificate)
        return fail("CertCreateCertificateContext");
    LPSTR server_auth = szOID_PKIX_KP_SERVER_AUTH;
    CERT_CHAIN_PARA parameters;
    ZeroMemory(&parameters, sizeof parameters);
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &server_auth;
    PCCERT_CHAIN_CONTEXT chain = NULL;
    if (!CertGetCertificateChain(NULL, certificate, NULL, NULL, &parameters, 0, NULL, &chain)) {
        int status = fail("CertGetCertificateChain");
        CertFreeCertificateContext(certificate);
        return status;
    }
    const DWORD errors = chain->TrustStatus.dwErrorStatus;
    const DWORD elements = chain->cChain ? chain->rgpChain[chain->cChain - 1]->cElement : 0;
    printf("chain of %lu certificates, error status 0x%08lx\n", (unsigned long)elements, (unsigned long)errors);
    CertFreeCertificateChain(chain);
    CertFreeCertificateContext(certificate);
    return errors == 0 && elements == 2 ? 0 : 1;
}

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 3 || (wcscmp(argv[1], L"add") != 0 && wcscmp(argv[1], L"check") != 0)) {
        fprintf(stderr, "usage: trust_ca add <ca.der> | check <server.der>\n");
        return 2;
    }
    DWORD size = 0;
    BYTE *der = read_file(argv[2], &size);
    if (!der) {
        fprintf(stderr, "%ls cannot be read\n", argv[2]);
        return 1;
    }
    const int status = wcscmp(argv[1], L"add") == 0 ? add_root(der, size) : check_server(der, size);
    free(der);
    return status;
}
