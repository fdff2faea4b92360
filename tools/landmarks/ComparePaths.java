import com.norvi.makeup.gpu.LandmarkAdapter;
import java.awt.BasicStroke;
import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.geom.Ellipse2D;
import java.awt.geom.Line2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageIO;

/**
 * Compares the engine's 95 points made from the face mesh with those made from the 68 points of
 * the same face (docs/landmarks-accuracy.md): per point group the mean and largest distance between
 * the two, in pixels and in eye distances, and optionally a picture of both on the face.
 *
 * <pre>
 * java -Djava.library.path=build -cp build/velmora-api.jar tools/landmarks/ComparePaths.java DIR NAME... [--picture NAME PHOTO OUT.png]...
 * </pre>
 *
 * DIR holds NAME.mesh478.txt and NAME.ibug68.txt for each NAME (tests/data/real/).
 */
public final class ComparePaths {
  private static final String[] GROUP_NAMES = {"outline", "brows", "eyes", "nose", "outer lip", "inner lip"};
  private static final int[][] GROUPS = {{0, 18}, {19, 38}, {39, 62}, {63, 74}, {75, 86}, {87, 94}};
  // Rings drawn closed; the outline and the nose are open chains.
  private static final int[][] CHAINS = {
    {0, 18, 0}, {19, 28, 1}, {29, 38, 1}, {39, 50, 1}, {51, 62, 1}, {63, 74, 0}, {75, 86, 1}, {87, 94, 1}};
  private static final Color MESH_PATH = new Color(0, 230, 90);
  private static final Color PATH_68 = new Color(255, 40, 220);
  private static final int PICTURE_SIDE = 420;
  private static final double FACE_MARGIN = 0.18;

  private ComparePaths() {}

  static float[] readPairs(Path file) throws IOException {
    List<String> lines = Files.readAllLines(file);
    float[] xy = new float[lines.size() * 2];
    for (int i = 0; i < lines.size(); i++) {
      String[] f = lines.get(i).trim().split("\\s+");
      xy[2 * i] = Float.parseFloat(f[0]);
      xy[2 * i + 1] = Float.parseFloat(f[1]);
    }
    return xy;
  }

  static double eyeDistance(float[] mesh) {
    double lx = (mesh[2 * 33] + mesh[2 * 133]) / 2.0, ly = (mesh[2 * 33 + 1] + mesh[2 * 133 + 1]) / 2.0;
    double rx = (mesh[2 * 263] + mesh[2 * 362]) / 2.0, ry = (mesh[2 * 263 + 1] + mesh[2 * 362 + 1]) / 2.0;
    return Math.hypot(rx - lx, ry - ly);
  }

  public static void main(String[] args) throws IOException {
    if (args.length < 2) {
      System.err.println("usage: ComparePaths DIR NAME... [--picture NAME PHOTO OUT.png]...");
      System.exit(2);
    }
    Path dir = Path.of(args[0]);
    List<String> names = new ArrayList<>();
    List<String[]> pictures = new ArrayList<>();
    for (int i = 1; i < args.length; i++) {
      if (args[i].equals("--picture")) {
        pictures.add(new String[] {args[i + 1], args[i + 2], args[i + 3]});
        i += 3;
      } else {
        names.add(args[i]);
      }
    }
    double[][] sumMean = new double[GROUPS.length][2];
    double[][] largest = new double[GROUPS.length][2];
    StringBuilder perFace = new StringBuilder();
    perFace.append("| Face | eye distance (px) |");
    for (String g : GROUP_NAMES) perFace.append(' ').append(g).append(" |");
    perFace.append("\n|---|---|");
    for (int g = 0; g < GROUPS.length; g++) perFace.append("---|");
    perFace.append('\n');
    for (String name : names) {
      float[] mesh = readPairs(dir.resolve(name + ".mesh478.txt"));
      float[] ibug = readPairs(dir.resolve(name + ".ibug68.txt"));
      float[] a = LandmarkAdapter.fromMesh(mesh);
      float[] b = LandmarkAdapter.from68(ibug);
      double eyes = eyeDistance(mesh);
      perFace.append(String.format(Locale.ROOT, "| %s | %.0f |", name, eyes));
      for (int g = 0; g < GROUPS.length; g++) {
        double sum = 0, max = 0;
        int n = 0;
        for (int i = GROUPS[g][0]; i <= GROUPS[g][1]; i++, n++) {
          double d = Math.hypot(a[2 * i] - b[2 * i], a[2 * i + 1] - b[2 * i + 1]);
          sum += d;
          max = Math.max(max, d);
        }
        double mean = sum / n;
        sumMean[g][0] += mean;
        sumMean[g][1] += mean / eyes;
        largest[g][0] = Math.max(largest[g][0], max);
        largest[g][1] = Math.max(largest[g][1], max / eyes);
        perFace.append(String.format(Locale.ROOT, " %.1f / %.1f px |", mean, max));
      }
      perFace.append('\n');
    }
    System.out.println("| Group | mean (px) | largest (px) | mean (eye distances) | largest (eye distances) |");
    System.out.println("|---|---|---|---|---|");
    for (int g = 0; g < GROUPS.length; g++) {
      System.out.printf(Locale.ROOT, "| %s | %.1f | %.1f | %.3f | %.3f |%n", GROUP_NAMES[g], sumMean[g][0] / names.size(),
          largest[g][0], sumMean[g][1] / names.size(), largest[g][1]);
    }
    System.out.println();
    System.out.print(perFace);
    for (String[] p : pictures) {
      picture(dir, p[0], new File(p[1]), new File(p[2]));
    }
  }

  // The face cut out of the photo and enlarged, the mesh path's points in green and the 68-point
  // path's in magenta, each ring drawn.
  static void picture(Path dir, String name, File photo, File out) throws IOException {
    float[] a = LandmarkAdapter.fromMesh(readPairs(dir.resolve(name + ".mesh478.txt")));
    float[] b = LandmarkAdapter.from68(readPairs(dir.resolve(name + ".ibug68.txt")));
    BufferedImage image = ImageIO.read(photo);
    if (image == null) throw new IOException("cannot read " + photo);
    double x0 = Double.MAX_VALUE, y0 = Double.MAX_VALUE, x1 = -Double.MAX_VALUE, y1 = -Double.MAX_VALUE;
    for (float[] p : new float[][] {a, b}) {
      for (int i = 0; i < 95; i++) {
        x0 = Math.min(x0, p[2 * i]);
        x1 = Math.max(x1, p[2 * i]);
        y0 = Math.min(y0, p[2 * i + 1]);
        y1 = Math.max(y1, p[2 * i + 1]);
      }
    }
    double side = Math.max(x1 - x0, y1 - y0) * (1 + 2 * FACE_MARGIN);
    double left = (x0 + x1 - side) / 2, top = (y0 + y1 - side) / 2;
    double scale = PICTURE_SIDE / side;
    BufferedImage canvas = new BufferedImage(PICTURE_SIDE, PICTURE_SIDE, BufferedImage.TYPE_INT_RGB);
    Graphics2D g = canvas.createGraphics();
    g.setRenderingHint(RenderingHints.KEY_INTERPOLATION, RenderingHints.VALUE_INTERPOLATION_BICUBIC);
    g.setRenderingHint(RenderingHints.KEY_ANTIALIASING, RenderingHints.VALUE_ANTIALIAS_ON);
    g.setColor(Color.DARK_GRAY);
    g.fillRect(0, 0, PICTURE_SIDE, PICTURE_SIDE);
    // Pixel centres at whole coordinates, as the landmarks count them.
    g.drawImage(image, (int) Math.round((-left - 0.5) * scale), (int) Math.round((-top - 0.5) * scale),
        (int) Math.round(image.getWidth() * scale), (int) Math.round(image.getHeight() * scale), null);
    draw(g, b, PATH_68, left, top, scale);
    draw(g, a, MESH_PATH, left, top, scale);
    g.dispose();
    if (!ImageIO.write(canvas, "png", out)) throw new IOException("cannot write " + out);
  }

  static void draw(Graphics2D g, float[] p, Color color, double left, double top, double scale) {
    g.setColor(color);
    g.setStroke(new BasicStroke(1.3f));
    for (int[] c : CHAINS) {
      for (int i = c[0]; i < c[1] + c[2]; i++) {
        int j = i == c[1] ? c[0] : i + 1;
        g.draw(new Line2D.Double((p[2 * i] - left) * scale, (p[2 * i + 1] - top) * scale, (p[2 * j] - left) * scale,
            (p[2 * j + 1] - top) * scale));
      }
    }
    for (int i = 0; i < 95; i++) {
      double x = (p[2 * i] - left) * scale, y = (p[2 * i + 1] - top) * scale;
      g.fill(new Ellipse2D.Double(x - 2.2, y - 2.2, 4.4, 4.4));
    }
  }
}
