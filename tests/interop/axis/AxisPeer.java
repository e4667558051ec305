// Apache Axis 1.4 as torvexa's peer: a client and a server through the
// classes that Axis's WSDL2Java makes from the WSDL document torvexa's mock
// serves (package torvexa.gen; generate.sh).
//
//   axis-peer client BASE servicetest|mandatory-header
//   axis-peer client BASE job|shared-address-job JOB.json
//       Calls BASE/soap/ITorvexa through the generated stub and prints what
//       Axis decoded as one JSON object: {"result": ...} or {"fault":
//       {"code": "{namespace}name", "string": ...}}. mandatory-header sends
//       ServiceTest with a header entry Session that must be understood. The
//       job file (torvexa's form) is read into the generated beans, a string
//       or array it leaves out given as empty (Axis refuses a null member
//       the WSDL does not make nillable); shared-address-job gives the job
//       order's second partner the first one's address. The HTTP exchange
//       goes to standard error as Axis's HTTPSender logs it: the request as
//       sent, the answer's status and headers, and its envelope as Axis
//       read it.
//   axis-peer server DIR
//       Axis's SimpleAxisServer on a free port of 127.0.0.1 until killed;
//       writes "listening on http://127.0.0.1:PORT" to standard error. The
//       service is found by the namespace of the call's element, so it
//       answers at /soap/ITorvexa. DIR/server.json gives the
//       errorDescription of the one error osImpExpInterface answers
//       ("description"), whether two slots hold it ("sharedError"), whether
//       answers carry a header entry Session that must be understood
//       ("mandatoryHeader"), or a faultstring every call is answered with
//       instead ("fault"); each call decoded is appended to DIR/record.jsonl.
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.OutputStreamWriter;
import java.io.PrintStream;
import java.io.Writer;
import java.lang.reflect.Array;
import java.lang.reflect.Method;
import java.math.BigDecimal;
import java.net.InetAddress;
import java.net.ServerSocket;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Calendar;
import java.util.HashMap;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.logging.ConsoleHandler;
import java.util.logging.Formatter;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import javax.xml.datatype.DatatypeFactory;
import javax.xml.namespace.QName;
import javax.xml.parsers.DocumentBuilderFactory;

import org.apache.axis.AxisFault;
import org.apache.axis.Constants;
import org.apache.axis.MessageContext;
import org.apache.axis.configuration.FileProvider;
import org.apache.axis.description.FieldDesc;
import org.apache.axis.description.TypeDesc;
import org.apache.axis.message.SOAPHeaderElement;
import org.apache.axis.transport.http.SimpleAxisServer;
import org.w3c.dom.Element;

import com.google.gson.Gson;
import com.google.gson.GsonBuilder;
import com.google.gson.ToNumberPolicy;

import torvexa.gen.*;

public class AxisPeer {
    static final String NS = "urn:TorvexaIntf-ITorvexa";
    static final String USAGE = "usage: axis-peer client BASE servicetest|mandatory-header"
                                + " | job|shared-address-job JOB.json; axis-peer server DIR";

    public static void main(String[] args) throws Exception {
        if (args.length >= 3 && args[0].equals("client"))
            System.exit(client(args));
        if (args.length == 2 && args[0].equals("server")) {
            server(args[1]);
            return;
        }
        System.err.println(USAGE);
        System.exit(2);
    }

    static int client(String[] args) throws Exception {
        // Axis's HTTPSender logs what it sends and receives at FINE.
        Logger sender = Logger.getLogger("org.apache.axis.transport.http.HTTPSender");
        ConsoleHandler console = new ConsoleHandler();
        console.setEncoding("UTF-8");
        console.setLevel(Level.FINE);
        console.setFormatter(new Formatter() {
            public String format(LogRecord record) { return record.getMessage() + "\n"; }
        });
        sender.setLevel(Level.FINE);
        sender.addHandler(console);
        sender.setUseParentHandlers(false);

        ITorvexabindingStub stub = new ITorvexabindingStub(new URL(args[1] + "/soap/ITorvexa"), null);
        String what = args[2];
        Map<String, Object> answer = new LinkedHashMap<>();
        try {
            if (what.equals("servicetest") || what.equals("mandatory-header")) {
                if (what.equals("mandatory-header")) {
                    SOAPHeaderElement session = new SOAPHeaderElement(NS, "Session", "S-1");
                    session.setMustUnderstand(true);
                    stub.setHeader(session);
                }
                answer.put("result", stub.serviceTest());
            } else if ((what.equals("job") || what.equals("shared-address-job")) && args.length == 4) {
                ImpExpInterface job = (ImpExpInterface) toBean(Json.parse(read(args[3])), ImpExpInterface.class);
                if (what.equals("shared-address-job")) {
                    Partners[] partners = job.getJobOrder().getPartners();
                    partners[1].setPartnerAddress(partners[0].getPartnerAddress());
                }
                answer.put("result", fromAnswer(stub.osImpExpInterface(job)));
            } else {
                System.err.println(USAGE);
                return 2;
            }
        } catch (AxisFault fault) {
            Map<String, Object> decoded = new LinkedHashMap<>();
            decoded.put("code", String.valueOf(fault.getFaultCode()));
            decoded.put("string", fault.getFaultString());
            answer.put("fault", decoded);
        }
        // UTF-8 whatever the locale: Java 17 writes in the locale's charset.
        PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
        out.println(Json.write(answer));
        return 0;
    }

    static void server(String dir) throws Exception {
        Service.folder = dir;
        Service.setup = (Map<?, ?>) Json.parse(read(dir + "/server.json"));
        SimpleAxisServer server = new SimpleAxisServer();
        server.setMyConfig(new FileProvider(AxisPeer.class.getResourceAsStream("/server-config.wsdd")));
        ServerSocket socket = new ServerSocket(0, 50, InetAddress.getByName("127.0.0.1"));
        server.setServerSocket(socket);
        server.start(false);
        System.err.println("axis-peer: listening on http://127.0.0.1:" + socket.getLocalPort());
    }

    // The service behind the WSDD that generate.sh made of WSDL2Java's.
    public static class Service implements ITorvexa {
        static String folder;
        static Map<?, ?> setup;

        public String serviceTest() throws AxisFault {
            Map<String, Object> call = new LinkedHashMap<>();
            call.put("operation", "ServiceTest");
            record(call);
            answerWith();
            return "00";
        }

        public ImpExpInterface_Res osImpExpInterface(ImpExpInterface request) throws AxisFault {
            Map<String, Object> call = new LinkedHashMap<>();
            call.put("operation", "osImpExpInterface");
            if (request != null) {
                call.put("webServiceReqId", request.getWebServiceReqId());
                if (request.getJobOrder() != null)
                    call.put("jobOrderComments", request.getJobOrder().getJobOrderComments());
                List<Object> numbers = new ArrayList<>(), lines = new ArrayList<>();
                if (request.getInvoice() != null)
                    for (Invoice invoice : request.getInvoice()) {
                        numbers.add(invoice == null ? "" : invoice.getInvoiceNo());
                        List<Object> lineNumbers = new ArrayList<>();
                        if (invoice != null && invoice.getInvoiceLine() != null)
                            for (InvoiceLine line : invoice.getInvoiceLine())
                                if (line != null)
                                    lineNumbers.add(line.getLineNo());
                        lines.add(lineNumbers);
                    }
                call.put("invoiceNo", numbers);
                call.put("lineNo", lines);
            }
            record(call);
            answerWith();
            Object description = setup.get("description");
            Errors error = new Errors("E900", description == null ? "" : (String) description);
            // Two slots that hold the one error: Axis writes it once, as a
            // multiRef both refer to.
            Errors[] errors = Boolean.TRUE.equals(setup.get("sharedError")) ? new Errors[] {error, error}
                                                                            : new Errors[] {error};
            return new ImpExpInterface_Res(request == null ? "" : request.getWebServiceReqId(), "00", errors);
        }

        // The answer's header entry, or the fault instead of the answer: a
        // client fault with a detail element that repeats the text.
        static void answerWith() throws AxisFault {
            if (Boolean.TRUE.equals(setup.get("mandatoryHeader"))) {
                SOAPHeaderElement session = new SOAPHeaderElement(NS, "Session", "S-1");
                session.setMustUnderstand(true);
                try {
                    MessageContext.getCurrentContext().getResponseMessage().getSOAPEnvelope().addHeader(session);
                } catch (Exception e) {
                    throw AxisFault.makeFault(e);
                }
            }
            Object text = setup.get("fault");
            if (text == null || ((String) text).isEmpty())
                return;
            AxisFault fault = new AxisFault(new QName(Constants.URI_SOAP11_ENV, "Client"), (String) text, null, null);
            try {
                Element reason = DocumentBuilderFactory.newInstance().newDocumentBuilder().newDocument()
                                     .createElement("reason");
                reason.setTextContent((String) text);
                fault.addFaultDetail(reason);
            } catch (Exception e) {
                throw AxisFault.makeFault(e);
            }
            throw fault;
        }

        static synchronized void record(Map<String, Object> call) throws AxisFault {
            try (Writer out = new OutputStreamWriter(new FileOutputStream(folder + "/record.jsonl", true),
                                                     StandardCharsets.UTF_8)) {
                out.write(Json.write(call) + "\n");
            } catch (Exception e) {
                throw AxisFault.makeFault(e);
            }
        }
    }

    static String read(String path) throws Exception {
        return new String(Files.readAllBytes(Paths.get(path)), StandardCharsets.UTF_8);
    }

    // The job's JSON as the generated beans; members by their XML names.
    static Object toBean(Object json, Class<?> type) throws Exception {
        if (json == null)
            return type == int.class ? Integer.valueOf(0) : type == boolean.class ? Boolean.FALSE : null;
        if (type == String.class)
            return json.toString();
        if (type == int.class || type == Integer.class)
            return ((BigDecimal) json).intValueExact();
        if (type == boolean.class || type == Boolean.class)
            return json;
        if (type == BigDecimal.class)
            return json instanceof BigDecimal ? json : new BigDecimal((String) json);
        if (type == Calendar.class)
            return DatatypeFactory.newInstance().newXMLGregorianCalendar((String) json).toGregorianCalendar();
        if (type.isArray()) {
            List<?> entries = (List<?>) json;
            Object array = Array.newInstance(type.getComponentType(), entries.size());
            for (int i = 0; i < entries.size(); i++)
                Array.set(array, i, toBean(entries.get(i), type.getComponentType()));
            return array;
        }
        Object bean = type.getDeclaredConstructor().newInstance();
        TypeDesc members = TypeDesc.getTypeDescForClass(type);
        Map<String, Object> given = new HashMap<>();
        for (Map.Entry<?, ?> member : ((Map<?, ?>) json).entrySet()) {
            String field = members.getFieldNameForElement(new QName("", (String) member.getKey()), true);
            if (field == null)
                throw new IllegalArgumentException(type.getSimpleName() + " has no member " + member.getKey());
            given.put(field, member.getValue());
        }
        for (FieldDesc field : members.getFields()) {
            Method setter = null;
            for (Method method : type.getMethods())
                if (method.getName().equalsIgnoreCase("set" + field.getFieldName()) && method.getParameterCount() == 1)
                    setter = method;
            Class<?> memberType = setter.getParameterTypes()[0];
            Object member = given.get(field.getFieldName());
            if (member == null && memberType == String.class)
                member = "";
            else if (member == null && memberType.isArray())
                member = new ArrayList<Object>();
            setter.invoke(bean, toBean(member, memberType));
        }
        return bean;
    }

    // The answer of osImpExpInterface as JSON.
    static Object fromAnswer(ImpExpInterface_Res answer) {
        if (answer == null)
            return null;
        Map<String, Object> members = new LinkedHashMap<>();
        members.put("webServiceReqId", answer.getWebServiceReqId());
        members.put("result", answer.getResult());
        List<Object> errors = null;
        if (answer.getErrors() != null) {
            errors = new ArrayList<>();
            for (Errors error : answer.getErrors()) {
                Map<String, Object> entry = null;
                if (error != null) {
                    entry = new LinkedHashMap<>();
                    entry.put("errorCode", error.getErrorCode());
                    entry.put("errorDescription", error.getErrorDescription());
                }
                errors.add(entry);
            }
        }
        members.put("errors", errors);
        return members;
    }

    // Job files and answers as JSON (Gson): objects as maps in their order,
    // arrays as lists, numbers as BigDecimal, so that a decimal keeps its
    // digits.
    static final class Json {
        static final Gson GSON = new GsonBuilder()
                                     .serializeNulls()
                                     .disableHtmlEscaping()
                                     .setObjectToNumberStrategy(ToNumberPolicy.BIG_DECIMAL)
                                     .create();

        static Object parse(String text) {
            return GSON.fromJson(text, Object.class);
        }

        static String write(Object value) {
            return GSON.toJson(value);
        }
    }
}
