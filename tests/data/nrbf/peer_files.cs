// Writes and reads the peer-*.bin files of this folder with Mono's
// BinaryFormatter, the serializer whose files the game must read and write:
//   mcs -out:ShaftGame.exe peer_files.cs   (the assembly name is the library name)
//   mono ShaftGame.exe write NAME NAME.bin
//   mono ShaftGame.exe read NAME.bin > NAME.json
using System;
using System.IO;
using System.Collections.Generic;
using System.Reflection;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using System.Text;
[assembly: AssemblyVersion("1.0.0.0")]

public class DataManager {
    [Serializable] public class MissionData { public int ID; public List<LevelData> levelsData = new List<LevelData>(); }
    [Serializable] public class LevelData { public int ID; public bool isLocked = true; }
}

class AnyLibrary : SerializationBinder {
    public override Type BindToType(string assemblyName, string typeName) {
        if (typeName == "DataManager+MissionData") return typeof(DataManager.MissionData);
        if (typeName == "DataManager+LevelData") return typeof(DataManager.LevelData);
        if (typeName == "DataManager+MissionData[]") return typeof(DataManager.MissionData[]);
        if (typeName == "DataManager+LevelData[]") return typeof(DataManager.LevelData[]);
        if (typeName.StartsWith("System.Collections.Generic.List`1[[DataManager+MissionData,")) return typeof(List<DataManager.MissionData>);
        if (typeName.StartsWith("System.Collections.Generic.List`1[[DataManager+LevelData,")) return typeof(List<DataManager.LevelData>);
        return Type.GetType(typeName + ", " + assemblyName);
    }
}

static class Program {
    static int Version<T>(List<T> l) {
        return (int)typeof(List<T>).GetField("_version", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(l);
    }
    static void List<T>(StringBuilder sb, List<T> l, string key, Action<T> each) {
        sb.Append("\"capacity\":" + l.Capacity + ",\"size\":" + l.Count + ",\"version\":" + Version(l) + ",\"" + key + "\":[");
        for (int i = 0; i < l.Count; ++i) { if (i > 0) sb.Append(','); if (l[i] == null) sb.Append("null"); else each(l[i]); }
        sb.Append(']');
    }
    static string Json(List<DataManager.MissionData> root) {
        var sb = new StringBuilder("{\"root\":\"list\",");
        List(sb, root, "missions", m => {
            sb.Append("{\"ID\":" + m.ID + ",");
            if (m.levelsData == null) sb.Append("\"capacity\":null,\"size\":null,\"version\":null,\"levels\":null");
            else List(sb, m.levelsData, "levels", l => sb.Append("{\"ID\":" + l.ID + ",\"isLocked\":" + (l.isLocked ? "true" : "false") + "}"));
            sb.Append('}');
        });
        sb.Append('}');
        return sb.ToString();
    }
    static DataManager.MissionData M(int id, params int[] levels) {
        var m = new DataManager.MissionData { ID = id };
        foreach (var l in levels) m.levelsData.Add(new DataManager.LevelData { ID = l, isLocked = l != 1 });
        return m;
    }
    static List<DataManager.MissionData> Case(string name) {
        var root = new List<DataManager.MissionData>();
        switch (name) {
        case "peer-mission-without-level-list": { var a = M(1); a.levelsData = null; root.Add(a); root.Add(M(2, 1)); break; }
        case "peer-empty-lists-then-levels": root.Add(M(1)); root.Add(M(2)); root.Add(M(3, 1, 2)); root.Add(M(4)); break;
        case "peer-null-entries": { root.Add(M(1, 1)); root.Add(null); var b = M(2, 1); b.levelsData.Add(null); b.levelsData.Add(new DataManager.LevelData { ID = 3 }); root.Add(b); break; }
        case "peer-one-level-list-for-two-missions": { var a = M(1, 1, 2); var b = M(2); b.levelsData = a.levelsData; root.Add(a); root.Add(b); root.Add(M(3, 1)); break; }
        case "peer-nulls-inside-a-list": { var a = M(1); for (int i = 0; i < 300; ++i) a.levelsData.Add(null); a.levelsData.Add(new DataManager.LevelData { ID = 5, isLocked = false }); root.Add(a); root.Add(M(2, 1, 2, 3, 4, 5)); break; }
        case "peer-after-removals": { var a = M(1, 1, 2, 3, 4, 5); a.levelsData.RemoveAt(4); a.levelsData.RemoveAt(0); root.Add(a); root.Add(M(2, 1)); root.RemoveAt(1); break; }
        case "peer-missions-referred-to-again": { var a = M(1); a.levelsData = null; var b = M(2); b.levelsData = null; var c = M(3); c.levelsData = null; root.Add(a); root.Add(b); root.Add(a); root.Add(b); root.Add(c); break; }
        case "peer-a-null-between-references": { var a = M(1); a.levelsData = null; var b = M(2); b.levelsData = null; var c = M(3); c.levelsData = null; root.Add(a); root.Add(b); root.Add(null); root.Add(b); root.Add(c); break; }
        default: throw new ArgumentException("no case " + name);
        }
        return root;
    }
    static int Main(string[] args) {
        if (args[0] == "write") {
            using (var f = File.Create(args[2])) new BinaryFormatter().Serialize(f, Case(args[1]));
            return 0;
        }
        try {
            using (var f = File.OpenRead(args[1])) {
                var bf = new BinaryFormatter(); bf.Binder = new AnyLibrary();
                var root = (List<DataManager.MissionData>)bf.Deserialize(f);
                Console.WriteLine(Json(root));
            }
        } catch (Exception e) { Console.WriteLine("{\"error\": true}"); Console.Error.WriteLine(e.GetType() + ": " + e.Message); return 1; }
        return 0;
    }
}
