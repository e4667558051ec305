/* The least a process can do for the service test on the libraries that
 * torvexa is built on: libcurl posts the request read from a file, libxml2
 * parses the answer, and the text of the answer's document element (the
 * status code) is printed. bench/servicetest-vs-curl.sh times it next to
 * torvexa servicetest and curl.
 *
 *   servicetest-floor URL REQUEST_FILE
 */
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct Buffer {
    char* data;
    size_t size;
};

static size_t Collect(char* bytes, size_t size, size_t count, void* user)
{
    struct Buffer* b = user;
    const size_t n = size * count;
    char* grown = realloc(b->data, b->size + n);
    if (!grown)
        return 0;
    memcpy(grown + b->size, bytes, n);
    b->data = grown;
    b->size += n;
    return n;
}

static int ReadFile(const char* path, struct Buffer* out)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        Collect(chunk, 1, n, out);
    fclose(f);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: servicetest-floor URL REQUEST_FILE\n");
        return 2;
    }
    struct Buffer request = {0}, answer = {0};
    if (!ReadFile(argv[2], &request))
        return 2;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    struct curl_slist* headers = curl_slist_append(NULL, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"urn:TorvexaIntf-ITorvexa#ServiceTest\"");
    curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.data);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, (long)request.size);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    int status = 2;
    if (curl_easy_perform(curl) == CURLE_OK) {
        xmlDocPtr doc = xmlReadMemory(answer.data, (int)answer.size, NULL, NULL, XML_PARSE_NONET);
        xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : NULL;
        if (root) {
            xmlChar* text = xmlNodeGetContent(root);
            printf("%s\n", text ? (const char*)text : "");
            xmlFree(text);
            status = 0;
        }
        xmlFreeDoc(doc);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    free(request.data);
    free(answer.data);
    return status;
}
