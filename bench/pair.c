/* Times two CGI requests as whole processes, alternately, and prints
 *
 *   MEDIAN_A_US MEDIAN_B_US MEDIAN_RATIO P10_RATIO P90_RATIO
 *
 * where a ratio is one run of A over the run of B beside it. Running them in
 * pairs, and swapping which of the two goes first each time, lets the slow
 * and fast moments of a shared machine fall on both alike.
 *
 *   pair RUNS WARMUP ENV_A BODY_A PROGRAM_A ENV_B BODY_B PROGRAM_B
 *
 * ENV_x holds the environment, one NAME=VALUE a line; BODY_x is the request
 * body given as standard input (/dev/null for none). The answer goes to
 * /dev/null; a run that does not exit with status 0 stops the program. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

typedef struct {
  char* env[64];
  const char* body;
  const char* program;
} Request;

static void load_env(Request* r, const char* path) {
  FILE* f = fopen(path, "r");
  if (!f) { perror(path); exit(2); }
  char line[8192];
  int n = 0;
  while (n < 63 && fgets(line, sizeof line, f)) {
    line[strcspn(line, "\n")] = 0;
    if (line[0]) r->env[n++] = strdup(line);
  }
  r->env[n] = NULL;
  fclose(f);
}

static double run(const Request* r) {
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(r->body, O_RDONLY), out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    char* argv[] = {(char*)r->program, NULL};
    execve(r->program, argv, r->env);
    _exit(127);
  }
  int status;
  waitpid(pid, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "pair: %s exited with status %d\n", r->program, status);
    exit(1);
  }
  return (t1.tv_sec - t0.tv_sec) * 1e6 + (t1.tv_nsec - t0.tv_nsec) / 1e3;
}

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double quantile(double* v, int n, double q) {
  qsort(v, n, sizeof *v, compare);
  return v[(int)(q * (n - 1) + 0.5)];
}

int main(int argc, char** argv) {
  if (argc != 9) {
    fprintf(stderr, "usage: pair RUNS WARMUP ENV_A BODY_A PROGRAM_A ENV_B BODY_B PROGRAM_B\n");
    return 2;
  }
  int runs = atoi(argv[1]), warmup = atoi(argv[2]);
  Request a = {.body = argv[4], .program = argv[5]}, b = {.body = argv[7], .program = argv[8]};
  load_env(&a, argv[3]);
  load_env(&b, argv[6]);
  for (int i = 0; i < warmup; i++) { run(&a); run(&b); }
  double* ta = malloc(runs * sizeof(double));
  double* tb = malloc(runs * sizeof(double));
  double* ratio = malloc(runs * sizeof(double));
  for (int i = 0; i < runs; i++) {
    if (i % 2 == 0) { ta[i] = run(&a); tb[i] = run(&b); }
    else { tb[i] = run(&b); ta[i] = run(&a); }
    ratio[i] = ta[i] / tb[i];
  }
  double r50 = quantile(ratio, runs, 0.5), r10 = quantile(ratio, runs, 0.1), r90 = quantile(ratio, runs, 0.9);
  printf("%.1f %.1f %.4f %.4f %.4f\n", quantile(ta, runs, 0.5), quantile(tb, runs, 0.5), r50, r10, r90);
  return 0;
}
