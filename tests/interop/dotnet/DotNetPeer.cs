// Mono's ASMX stack (System.Web.Services) as torvexa's peer: a client
// through the proxy that mono's wsdl tool makes from the WSDL document
// torvexa's mock serves (namespace TorvexaGen; generate.sh), and the service
// with that proxy's types under a host of its own.
//
//   dotnet-peer client BASE servicetest|mandatory-header
//   dotnet-peer client BASE job|shared-address-job JOB.json
//       Calls BASE/soap/ITorvexa through the generated proxy and prints what
//       .NET decoded as one JSON object: {"result": ...} or {"fault":
//       {"code": "{namespace}name", "string": ..., "exception": the class
//       .NET raised}}. mandatory-header sends ServiceTest with a header
//       entry Session whose MustUnderstand is true. The job file (torvexa's
//       form) is read into the generated classes; shared-address-job gives
//       the job order's second partner the first one's address. The request
//       and the answer go to standard error (WireTrace, a SOAP extension
//       that dotnet-peer.exe.config names).
//   dotnet-peer server DIR
//       The service on a free port of 127.0.0.1 until killed; writes
//       "listening on http://127.0.0.1:PORT" to standard error. Mono's
//       HttpListener takes the requests and hands each to ASP.NET
//       (HttpRuntime.ProcessRequest), which runs soap/ITorvexa.asmx of the
//       site beside bin/ (Debian's xsp4 does not start on Mono 6.8).
//       DIR/server.json gives the errorDescription of the one error
//       osImpExpInterface answers ("description"), whether two slots hold it
//       ("sharedError"), or a faultstring every call is answered with
//       instead ("fault"); each call decoded is appended to
//       DIR/record.jsonl.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Json;
using System.Net;
using System.Net.Sockets;
using System.Reflection;
using System.Text;
using System.Threading;
using System.Web;
using System.Web.Hosting;
using System.Web.Services;
using System.Web.Services.Protocols;
using System.Xml;
using System.Xml.Serialization;
using TorvexaGen;

namespace TorvexaGen {
    [SoapType("Session", Namespace = "urn:TorvexaIntf-ITorvexa")]
    [XmlRoot("Session", Namespace = "urn:TorvexaIntf-ITorvexa")]
    public class Session : SoapHeader {
        public string id;
    }

    // ServiceTest once more, with the header entry: the generated one
    // declares none.
    public partial class ITorvexaservice {
        public Session session;

        [SoapRpcMethod("urn:TorvexaIntf-ITorvexa#ServiceTest", RequestNamespace = "urn:TorvexaIntf-ITorvexa",
                       ResponseNamespace = "urn:TorvexaIntf-ITorvexa", RequestElementName = "ServiceTest",
                       ResponseElementName = "ServiceTestResponse")]
        [SoapHeader("session")]
        [return: SoapElement("return")]
        public string ServiceTestWithHeader() {
            return (string)Invoke("ServiceTestWithHeader", new object[0])[0];
        }
    }
}

// Writes the request after .NET serialized it and the answer before .NET
// reads it.
public class WireTrace : SoapExtension {
    Stream wire, copy;

    public override object GetInitializer(LogicalMethodInfo method, SoapExtensionAttribute attribute) { return null; }
    public override object GetInitializer(Type type) { return null; }
    public override void Initialize(object initializer) { }

    public override Stream ChainStream(Stream stream) {
        wire = stream;
        copy = new MemoryStream();
        return copy;
    }

    public override void ProcessMessage(SoapMessage message) {
        if (message.Stage == SoapMessageStage.AfterSerialize) {
            Console.Error.WriteLine("> SOAPAction: " + message.Action);
            Console.Error.WriteLine("> " + Encoding.UTF8.GetString(((MemoryStream)copy).ToArray()));
            copy.Position = 0;
            copy.CopyTo(wire);
        } else if (message.Stage == SoapMessageStage.BeforeDeserialize) {
            wire.CopyTo(copy);
            Console.Error.WriteLine("< " + Encoding.UTF8.GetString(((MemoryStream)copy).ToArray()));
            copy.Position = 0;
        }
    }
}

namespace TorvexaPeer {
    // The service, found by soap/ITorvexa.asmx; its types are the proxy's.
    [WebService(Name = "ITorvexaservice", Namespace = "urn:TorvexaIntf-ITorvexa")]
    [WebServiceBinding(Name = "ITorvexabinding", Namespace = "urn:TorvexaIntf-ITorvexa")]
    [SoapRpcService]
    [SoapInclude(typeof(errors))]
    public class Service : WebService {
        // The folder of server.json, set in ASP.NET's application domain.
        public static string Folder;

        static JsonObject Setup() {
            return (JsonObject)JsonValue.Parse(File.ReadAllText(Path.Combine(Folder, "server.json"), Encoding.UTF8));
        }

        static void Record(Dictionary<string, object> call) {
            lock (typeof(Service))
                File.AppendAllText(Path.Combine(Folder, "record.jsonl"), Json.Write(call) + "\n", new UTF8Encoding(false));
        }

        // The fault instead of the answer: a client fault with a detail
        // element that repeats the text.
        static void AnswerWith(JsonObject setup) {
            string text = setup.ContainsKey("fault") ? (string)setup["fault"] : "";
            if (text == "")
                return;
            var document = new XmlDocument();
            XmlElement detail = document.CreateElement(SoapException.DetailElementName.Name,
                                                       SoapException.DetailElementName.Namespace);
            XmlElement reason = document.CreateElement("reason");
            reason.InnerText = text;
            detail.AppendChild(reason);
            throw new SoapException(text, SoapException.ClientFaultCode, "", detail);
        }

        [WebMethod]
        [SoapRpcMethod("urn:TorvexaIntf-ITorvexa#ServiceTest", RequestNamespace = "urn:TorvexaIntf-ITorvexa",
                       ResponseNamespace = "urn:TorvexaIntf-ITorvexa")]
        [return: SoapElement("return")]
        public string ServiceTest() {
            Record(new Dictionary<string, object> { { "operation", "ServiceTest" } });
            AnswerWith(Setup());
            return "00";
        }

        [WebMethod]
        [SoapRpcMethod("urn:TorvexaIntf-ITorvexa#osImpExpInterface", RequestNamespace = "urn:TorvexaIntf-ITorvexa",
                       ResponseNamespace = "urn:TorvexaIntf-ITorvexa")]
        [return: SoapElement("return")]
        public ImpExpInterface_Res osImpExpInterface(ImpExpInterface ImpExpInterface) {
            var call = new Dictionary<string, object> { { "operation", "osImpExpInterface" } };
            ImpExpInterface request = ImpExpInterface;
            if (request != null) {
                call["webServiceReqId"] = request.webServiceReqId;
                if (request.jobOrder != null)
                    call["jobOrderComments"] = request.jobOrder.jobOrderComments;
                var numbers = new List<object>();
                var lines = new List<object>();
                foreach (invoice invoice in request.invoice ?? new invoice[0]) {
                    numbers.Add(invoice == null ? "" : invoice.invoiceNo ?? "");
                    var lineNumbers = new List<object>();
                    if (invoice != null && invoice.invoiceLine != null)
                        foreach (invoiceLine line in invoice.invoiceLine)
                            if (line != null)
                                lineNumbers.Add(line.lineNo);
                    lines.Add(lineNumbers);
                }
                call["invoiceNo"] = numbers;
                call["lineNo"] = lines;
            }
            Record(call);
            JsonObject setup = Setup();
            AnswerWith(setup);
            var error = new errors {
                errorCode = "E900", errorDescription = setup.ContainsKey("description") ? (string)setup["description"] : ""
            };
            // Two slots that hold the one error: .NET writes it once, as a
            // target both refer to.
            bool shared = setup.ContainsKey("sharedError") && (bool)setup["sharedError"];
            return new ImpExpInterface_Res {
                webServiceReqId = request == null ? "" : request.webServiceReqId, result = "00",
                errors = shared ? new[] { error, error } : new[] { error }
            };
        }
    }

    // The HttpListener in ASP.NET's application domain for the site.
    public class Host : MarshalByRefObject {
        public override object InitializeLifetimeService() { return null; }

        public void Run(string folder) {
            Service.Folder = folder;
            HttpListener listener = null;
            int port = 0;
            // A port that was free a moment ago; another one if it is taken
            // by then.
            for (int attempt = 0; listener == null; attempt++) {
                var probe = new TcpListener(IPAddress.Loopback, 0);
                probe.Start();
                port = ((IPEndPoint)probe.LocalEndpoint).Port;
                probe.Stop();
                listener = new HttpListener();
                listener.Prefixes.Add("http://127.0.0.1:" + port + "/");
                try {
                    listener.Start();
                } catch (Exception) {
                    if (attempt == 10)
                        throw;
                    listener = null;
                }
            }
            Console.Error.WriteLine("dotnet-peer: listening on http://127.0.0.1:" + port);
            while (true) {
                HttpListenerContext context = listener.GetContext();
                try {
                    var body = new MemoryStream();
                    context.Request.InputStream.CopyTo(body);
                    var request = new Request(context, body.ToArray());
                    HttpRuntime.ProcessRequest(request);
                    request.Done.WaitOne();
                } catch (Exception e) {
                    Console.Error.WriteLine("dotnet-peer: " + e);
                    context.Response.Abort();
                }
            }
        }
    }

    // One request as ASP.NET takes it: the whole body read beforehand, the
    // answer sent with its Content-Length when ASP.NET ends it. The path
    // /soap/ITorvexa is the site's soap/ITorvexa.asmx.
    public class Request : SimpleWorkerRequest {
        readonly HttpListenerContext context;
        readonly byte[] body;
        readonly string path;
        readonly MemoryStream answer = new MemoryStream();
        public readonly ManualResetEvent Done = new ManualResetEvent(false);

        public Request(HttpListenerContext context, byte[] body)
            : base(Path(context).TrimStart('/'), context.Request.Url.Query.TrimStart('?'), null) {
            this.context = context;
            this.body = body;
            path = Path(context);
        }

        static string Path(HttpListenerContext context) {
            string path = context.Request.Url.AbsolutePath;
            return path == "/soap/ITorvexa" ? "/soap/ITorvexa.asmx" : path;
        }

        public override string GetHttpVerbName() { return context.Request.HttpMethod; }
        public override string GetHttpVersion() { return "HTTP/" + context.Request.ProtocolVersion; }
        public override string GetUriPath() { return path; }
        public override string GetFilePath() { return path; }
        public override string GetPathInfo() { return ""; }
        public override string GetFilePathTranslated() {
            return System.IO.Path.Combine(HttpRuntime.AppDomainAppPath, path.TrimStart('/'));
        }
        public override string GetRawUrl() { return path + context.Request.Url.Query; }
        public override string GetQueryString() { return context.Request.Url.Query.TrimStart('?'); }
        public override string GetRemoteAddress() { return context.Request.RemoteEndPoint.Address.ToString(); }
        public override int GetRemotePort() { return context.Request.RemoteEndPoint.Port; }
        public override string GetLocalAddress() { return context.Request.LocalEndPoint.Address.ToString(); }
        public override int GetLocalPort() { return context.Request.LocalEndPoint.Port; }
        public override string GetServerName() { return "127.0.0.1"; }
        public override string GetKnownRequestHeader(int index) {
            return context.Request.Headers[GetKnownRequestHeaderName(index)];
        }
        public override string GetUnknownRequestHeader(string name) { return context.Request.Headers[name]; }
        public override string[][] GetUnknownRequestHeaders() {
            var headers = new List<string[]>();
            foreach (string name in context.Request.Headers.AllKeys)
                if (GetKnownRequestHeaderIndex(name) < 0)
                    headers.Add(new[] { name, context.Request.Headers[name] });
            return headers.ToArray();
        }
        public override byte[] GetPreloadedEntityBody() { return body; }
        public override int GetPreloadedEntityBodyLength() { return body.Length; }
        public override int GetTotalEntityBodyLength() { return body.Length; }
        public override bool IsEntireEntityBodyIsPreloaded() { return true; }
        public override int ReadEntityBody(byte[] buffer, int size) { return 0; }
        public override int ReadEntityBody(byte[] buffer, int offset, int size) { return 0; }

        public override void SendStatus(int statusCode, string statusDescription) {
            context.Response.StatusCode = statusCode;
            context.Response.StatusDescription = statusDescription;
        }
        public override void SendKnownResponseHeader(int index, string value) {
            Header(GetKnownResponseHeaderName(index), value);
        }
        public override void SendUnknownResponseHeader(string name, string value) { Header(name, value); }
        void Header(string name, string value) {
            if (string.Equals(name, "Content-Length", StringComparison.OrdinalIgnoreCase))
                return;
            if (string.Equals(name, "Content-Type", StringComparison.OrdinalIgnoreCase))
                context.Response.ContentType = value;
            else
                context.Response.Headers[name] = value;
        }
        public override void SendResponseFromMemory(byte[] data, int length) { answer.Write(data, 0, length); }
        public override void SendResponseFromFile(string filename, long offset, long length) {
            using (FileStream file = File.OpenRead(filename)) {
                file.Seek(offset, SeekOrigin.Begin);
                var bytes = new byte[length];
                int read = file.Read(bytes, 0, bytes.Length);
                answer.Write(bytes, 0, read);
            }
        }
        public override void FlushResponse(bool finalFlush) { }
        public override void EndOfRequest() {
            try {
                byte[] bytes = answer.ToArray();
                context.Response.ContentLength64 = bytes.Length;
                context.Response.OutputStream.Write(bytes, 0, bytes.Length);
                context.Response.Close();
            } catch (Exception e) {
                Console.Error.WriteLine("dotnet-peer: " + e.Message);
            }
            Done.Set();
        }
    }

    // Enough JSON for job files and answers, through System.Json.
    static class Json {
        public static object ToObject(JsonValue json, Type type) {
            if (json == null)
                return null;
            Type plain = Nullable.GetUnderlyingType(type) ?? type;
            if (type.IsArray) {
                Type entry = type.GetElementType();
                Array array = Array.CreateInstance(entry, json.Count);
                for (int i = 0; i < json.Count; i++)
                    array.SetValue(ToObject(json[i], entry), i);
                return array;
            }
            if (plain == typeof(string))
                return (string)json;
            if (plain == typeof(int))
                return (int)json;
            if (plain == typeof(bool))
                return (bool)json;
            if (plain == typeof(decimal))
                return decimal.Parse(json.JsonType == JsonType.String ? (string)json : json.ToString(),
                                     NumberStyles.Float, CultureInfo.InvariantCulture);
            if (plain == typeof(DateTime))
                return XmlConvert.ToDateTime((string)json, XmlDateTimeSerializationMode.RoundtripKind);
            object value = Activator.CreateInstance(type);
            foreach (KeyValuePair<string, JsonValue> member in (JsonObject)json) {
                PropertyInfo property = type.GetProperty(member.Key);
                if (property == null)
                    throw new ArgumentException(type.Name + " has no member " + member.Key);
                property.SetValue(value, ToObject(member.Value, property.PropertyType), null);
            }
            return value;
        }

        public static string Write(object value) {
            var text = new StringBuilder();
            Write(value, text);
            return text.ToString();
        }

        static void Write(object value, StringBuilder text) {
            if (value == null) {
                text.Append("null");
            } else if (value is bool) {
                text.Append((bool)value ? "true" : "false");
            } else if (value is int) {
                text.Append(((int)value).ToString(CultureInfo.InvariantCulture));
            } else if (value is string) {
                text.Append('"');
                foreach (char c in (string)value) {
                    if (c == '"' || c == '\\')
                        text.Append('\\').Append(c);
                    else if (c < 0x20)
                        text.AppendFormat("\\u{0:x4}", (int)c);
                    else
                        text.Append(c);
                }
                text.Append('"');
            } else if (value is Dictionary<string, object>) {
                string comma = "";
                text.Append('{');
                foreach (KeyValuePair<string, object> member in (Dictionary<string, object>)value) {
                    text.Append(comma);
                    Write(member.Key, text);
                    text.Append(':');
                    Write(member.Value, text);
                    comma = ",";
                }
                text.Append('}');
            } else if (value is System.Collections.IEnumerable) {
                string comma = "";
                text.Append('[');
                foreach (object entry in (System.Collections.IEnumerable)value) {
                    text.Append(comma);
                    Write(entry, text);
                    comma = ",";
                }
                text.Append(']');
            } else {
                var members = new Dictionary<string, object>();
                foreach (PropertyInfo property in value.GetType().GetProperties(BindingFlags.Public | BindingFlags.Instance))
                    members[property.Name] = property.GetValue(value, null);
                Write(members, text);
            }
        }
    }

    static class Program {
        const string Usage = "usage: dotnet-peer client BASE servicetest|mandatory-header"
                             + " | job|shared-address-job JOB.json; dotnet-peer server DIR";

        static int Main(string[] args) {
            if (args.Length >= 3 && args[0] == "client")
                return Client(args);
            if (args.Length == 2 && args[0] == "server") {
                // ASP.NET's domain for the site, the folder above bin/.
                string site = System.IO.Path.GetDirectoryName(
                    System.IO.Path.GetDirectoryName(Assembly.GetExecutingAssembly().Location));
                var host = (Host)ApplicationHost.CreateApplicationHost(typeof(Host), "/", site);
                host.Run(System.IO.Path.GetFullPath(args[1]));
                return 0;
            }
            Console.Error.WriteLine(Usage);
            return 2;
        }

        static int Client(string[] args) {
            var proxy = new ITorvexaservice();
            proxy.Url = args[1] + "/soap/ITorvexa";
            // Straight to the loopback address, whatever http_proxy says.
            proxy.Proxy = new WebProxy();
            string what = args[2];
            object result;
            try {
                if (what == "servicetest") {
                    result = proxy.ServiceTest();
                } else if (what == "mandatory-header") {
                    proxy.session = new Session { id = "S-1", MustUnderstand = true };
                    result = proxy.ServiceTestWithHeader();
                } else if ((what == "job" || what == "shared-address-job") && args.Length == 4) {
                    var job = (ImpExpInterface)Json.ToObject(JsonValue.Parse(File.ReadAllText(args[3], Encoding.UTF8)),
                                                             typeof(ImpExpInterface));
                    if (what == "shared-address-job")
                        job.jobOrder.partners[1].partnerAddress = job.jobOrder.partners[0].partnerAddress;
                    result = proxy.osImpExpInterface(job);
                } else {
                    Console.Error.WriteLine(Usage);
                    return 2;
                }
            } catch (SoapException fault) {
                // SoapHeaderException too, which derives from SoapException.
                var decoded = new Dictionary<string, object> {
                    { "code", "{" + fault.Code.Namespace + "}" + fault.Code.Name },
                    { "string", fault.Message },
                    { "exception", fault.GetType().Name }
                };
                Print(new Dictionary<string, object> { { "fault", decoded } });
                return 0;
            }
            Print(new Dictionary<string, object> { { "result", result } });
            return 0;
        }

        static void Print(object answer) {
            var output = new StreamWriter(Console.OpenStandardOutput(), new UTF8Encoding(false));
            output.WriteLine(Json.Write(answer));
            output.Flush();
        }
    }
}
