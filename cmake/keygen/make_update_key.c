/* Makes the demo build's update key pair in the directory named by argv[1]:
 * secret.key (base64 of the 64-byte Ed25519 secret key, readable by its owner
 * only) and public.key (base64 of the 32-byte public key). Run once when the
 * build is configured; the secret never leaves the build folder. */
#include <fcntl.h>
#include <sodium.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int write_base64(const char* dir, const char* name, const unsigned char* bytes, size_t size, int mode) {
    char path[4096];
    char text[sodium_base64_ENCODED_LEN(crypto_sign_SECRETKEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
    if (snprintf(path, sizeof path, "%s/%s", dir, name) >= (int)sizeof path) return -1;
    sodium_bin2base64(text, sizeof text, bytes, size, sodium_base64_VARIANT_ORIGINAL);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode);
    if (fd < 0) return -1;
    size_t length = strlen(text);
    int ok = write(fd, text, length) == (ssize_t)length;
    return close(fd) == 0 && ok ? 0 : -1;
}

int main(int argc, char** argv) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    if (argc != 2 || sodium_init() < 0) return 2;
    crypto_sign_keypair(pk, sk);
    if (write_base64(argv[1], "secret.key", sk, sizeof sk, 0600) != 0) return 1;
    sodium_memzero(sk, sizeof sk);
    if (write_base64(argv[1], "public.key", pk, sizeof pk, 0644) != 0) return 1;
    return 0;
}
